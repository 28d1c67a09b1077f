#include "app/menu/menu_name.h"

#include <cctype>

std::string menu_name_trim(const char *text)
{
    std::string s = text ? text : "";
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t start = 0, end = s.size();
    while (start < end && blank(s[start]))
        ++start;
    while (end > start && blank(s[end - 1]))
        --end;
    return s.substr(start, end - start);
}

int menu_name_valid(const char *text)
{
    const std::string name = menu_name_trim(text);
    // A '/' would put the file into another folder than the one the user
    // chose; "../" alone is not enough to keep it inside.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos ? 1 : 0;
}

int menu_path_plain(const std::string &path)
{
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string element = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (element.empty() || element == "." || element == "..")
            return 0;
        if (slash == std::string::npos)
            return 1;
        start = slash + 1;
    }
}
