// Looks: ordered chains of grade corrections and 3D LUTs, their copies and
// their sampling into a 3D LUT. The native look file (".brm") is in
// "app/looks/look_file.h".
#pragma once

#include <cstdint>
#include <memory>

#include "app/looks/lut.h"
#include "brenmar/base/linked_list.h"

enum look_node_type : int {
    LOOK_NODE_GRADE = 0, // file letter 'G'
    LOOK_NODE_LOOK = 1,  // a LUT node, file letter 'L'
};

enum look_type {
    LOOK_TYPE_UNKNOWN = 0,
    LOOK_TYPE_LOOK = 1, // native look file
    LOOK_TYPE_LUT = 2,  // text LUT file
};

enum look_result {
    LOOK_SUCCESS = 0,
    LOOK_SUCCESS_PARTIAL = 1,
    LOOK_ERR_UNKNOWN = -1,
    LOOK_ERR_NO_SPACE = -2,
    LOOK_ERR_FILE = -3,
    LOOK_ERR_UNSUPPORTED = -4,
    LOOK_ERR_INVALID = -5,
};

// One tonal range of a grade: hue in degrees (0..360), strength and luma in
// percent (-1600..1600, 0 neutral).
typedef struct look_lumarange_adj {
    int colorbal_hue;
    int colorbal_strength;
    int luma;
} look_lumarange_adj_t;

typedef struct look_gradenode {
    look_lumarange_adj_t shadows;
    look_lumarange_adj_t midtones;
    look_lumarange_adj_t highlights;
    look_lumarange_adj_t overall;
    int saturation; // percent, -100..1600, 0 neutral
} look_gradenode_t;

// A LUT node: display name, look path of the LUT's source file, and one
// counted reference to its samples (NULL when the node carries none).
typedef struct look_looknode {
    char *name;
    char *path;
    lut_t *lut;
} look_looknode_t;

typedef struct look_node {
    look_node_type type;
    void *payload; // look_gradenode_t * or look_looknode_t *
    int enabled;   // a disabled node is kept but not applied
} look_node_t;

// A look owns its name, its nodes and their payloads. Looks carry no lock:
// one thread at a time uses a look, unless it is shared (shared_look).
typedef struct look {
    char *name;           // may be NULL
    linked_list_t *nodes; // of look_node_t *, applied in list order
} look_t;

look_t *look_new(void);
void look_destroy(look_t *look);
// Deep copy; LUT payloads share the LUT through a new reference. NULL on
// NULL or out of memory.
look_t *look_copy(const look_t *look);
void look_set_name(look_t *look, const char *name);

// A look shared by reference count between holders and threads, as lut_t
// is: nothing changes it while it is shared, so any thread may read it; a
// holder that edits takes its own copy (look_copy). The last holder to let
// go destroys it (look_destroy), on whichever thread that is.
typedef std::shared_ptr<const look_t> shared_look;
// Shares `look`, which the result owns from then on; empty for NULL.
shared_look look_share(look_t *look);

look_node_t *look_node_new(look_node_type type);
look_gradenode_t *look_gradenode_new(void);
look_looknode_t *look_looknode_new(void);
void look_looknode_set_path(look_looknode_t *node, const char *path);
void look_looknode_set_lut(look_looknode_t *node, lut_t *lut);
void look_node_free(look_node_t *node); // the record only, not its payload
void look_gradenode_free(look_gradenode_t *grade);
void look_looknode_free(look_looknode_t *node);

const char *look_type_name(int type);
int look_type_from_name(const char *name);
const char *look_result_text(int code);

// Colour-processing steps (clut_step_t operations). The triple is blue,
// green, red in 16.16 on the 8-bit scale.
// `look` points to a look pointer (look_t *const *); applies every enabled
// node in order. NULL, or a NULL look, does nothing.
void look_apply(int32_t *rgb, const void *look);
// `grade` is a const look_gradenode_t * or NULL (NULL changes nothing).
void look_gradenode_apply(int32_t *rgb, const void *grade);

// While one lives, this thread's look_apply and look_gradenode_apply take
// each grade node's settings as they found them first: a table of many
// samples is made from one state of its look. Outside one, a node changed
// in place is seen at the next sample.
class look_apply_pass
{
public:
    look_apply_pass();
    ~look_apply_pass();
    look_apply_pass(const look_apply_pass &) = delete;
    look_apply_pass &operator=(const look_apply_pass &) = delete;

private:
    unsigned previous_;
};

// The look sampled on an N x N x N grid (N >= 2) into a new table (refs 1,
// bits 0, no axis positions); NULL when out of memory.
lut_t *lut_from_look(const look_t *look, int n);

// Exports the look as a text LUT in layout `format` (1..15), replacing
// `path` atomically. 0, -2 for a full disk, -3 for another file failure,
// -5 for an unknown layout (no file is created), -1 out of memory.
int look_export(const look_t *look, const char *path, int format);

// The layouts the save dialog offers, and the native look file's row.
typedef struct save_format {
    const char *label;
    const char *key;
    const char *extension;
    int format;
} save_format_t;
extern const save_format_t look_export_formats[];
extern const int look_export_format_count;
extern const save_format_t look_native_format;
