// The collection's running time as the window shows it.
#pragma once

#include <QString>

#include <chrono>

// A running time as hours, minutes and seconds: "0:04:09", "12:00:00". Negative times read 0:00:00.
QString elapsedText(std::chrono::milliseconds elapsed);
