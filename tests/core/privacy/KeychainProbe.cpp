// Looks up the recording key once and prints the outcome, never the key: "absent", "key" and its
// size, or "error", the domain and the code, then the description on a line of its own. Lets the
// keychain tests observe lookups made with another environment (a bus that is not there).
#include "core/privacy/PromptReader.hpp"
#include "core/support/Error.hpp"

#include <iostream>

int main()
{
    try {
        const auto key = OBXPromptReader::existingKey();
        if (key)
            std::cout << "key " << key->size() << '\n';
        else
            std::cout << "absent\n";
    } catch (const OBXError& error) {
        std::cout << "error " << error.domain() << ' ' << error.code() << '\n' << error.description() << '\n';
    }
    return 0;
}
