// Reader of the old flat configuration format of earlier firmware: lines of
// a name, a colon, a blank and a double-quoted value,
//     backlight: "80"
// read into a fixed table of known items, each with a default, from which
// the defaults module moves the values into the configuration tree.
#pragma once

enum config_v1_item_type {
    CONFIG_V1_INT = 0,
    CONFIG_V1_STR = 1,
};

typedef struct config_v1_item {
    const char *name;
    int int_default;         // CONFIG_V1_INT
    const char *str_default; // CONFIG_V1_STR
    int type;                // config_v1_item_type
} config_v1_item_t;

// Copies the table and sets every item to its default. -1 for a row without
// a name, of another type or a string row without a default; a second call
// keeps the first table and gives 0.
int config_v1_init(const config_v1_item_t *items, int count);
// Reads old-format text into the items. 0 when at least one line named a
// known item; otherwise -1 and no item changes.
int config_v1_load_from_str(const char *text, int length);
// The value of the item at `index` in table order; -1 or NULL (logged) for
// an unknown index or an item of the other type.
int config_v1_get_int(int index);
const char *config_v1_get_str(int index);
void config_v1_uninit(void);
