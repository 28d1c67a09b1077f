// Rectangles in pixels of a surface or a display plane.
#pragma once

typedef struct rect_orig {
    int x;
    int y;
} rect_orig_t;

typedef struct rect_size {
    int w;
    int h;
} rect_size_t;

typedef struct rect {
    rect_orig_t orig;
    rect_size_t size;
} rect_t;
