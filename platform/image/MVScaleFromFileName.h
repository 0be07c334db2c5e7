// MVScaleFromFileName: the scale a file path carries ("name@2x.png" → 2,
// "name@2.5x.png" → 2.5); 1 for an empty path, a path ending in "/" or a
// name without the suffix.
#pragma once

#include <string_view>

double MVScaleFromFileName(std::string_view path);
