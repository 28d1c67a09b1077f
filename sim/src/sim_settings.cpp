/*
 * Reads a settings file line by line and passes the first two whitespace-separated words of each
 * line to `setting` as key and value; a file that cannot be opened gives no calls.
 */
#include "sim/sim_settings.h"

#include <fstream>
#include <sstream>

void sim_read_settings(const std::string &file,
                       const std::function<void(const std::string &key, const std::string &value)> &setting)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, value;
        // Lines with fewer than two words are skipped, and so are lines whose first word starts
        // with '#'; words after the second are ignored.
        if (!(words >> key >> value) || key[0] == '#')
            continue;
        setting(key, value);
    }
}
