// Boost.URL is used header-only; its compiled part lives in this one file.
#include <boost/url/src.hpp>
