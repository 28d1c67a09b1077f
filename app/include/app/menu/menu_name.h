// The rule for folder and file names the user types (or that reach a menu
// from the configuration): with the white space at both ends removed, the
// name is not empty, does not begin with '.', and holds neither "../" nor
// '/', so it always names one entry inside the folder it is put in.
#pragma once

#include <string>

// The text without white space at either end; "" for NULL.
std::string menu_name_trim(const char *text);
// 1 when the trimmed text follows the rule, else 0.
int menu_name_valid(const char *text);
// 1 when every '/'-separated element of `path` names one entry: none is
// empty, "." or "..", so the path stays where it appears to be. "" is not
// plain.
int menu_path_plain(const std::string &path);
