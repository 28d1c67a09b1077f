// This product's settings: the schema tag written into the configuration
// file, the default of every setting (the complete vocabulary of keys), the
// extra defaults of each hardware model, and the migration of settings that
// earlier firmware stored (older schema tags and the old flat format).
#pragma once

#include "app/config/config.h"
#include "brenmar/unit/hw_types.h"

// The user tag of the current schema.
#define CONFIG_DEF_USER_TAG "kt9-config-v3"

// Registers everything with the configuration controller, between
// config_ctrl_init and the first config_ctrl_restore_defaults, for the
// model that hw_get_model reports. The result of config_ctrl_init_v1.
int config_def_init(void);
// The same for a given model: the model tables without a panel to ask.
int config_def_init_for_model(enum hw_model model);

// Migrates a loaded current-format file of an older schema; 0 when the tag
// was one this firmware knows how to migrate, -1 otherwise (nothing
// changed).
int config_def_user_tag_handler(const char *loaded_tag);
// Moves the values of an old-format file, read into the old item table,
// into the current keys.
void config_v1_apply(void);
// Turns the LUT selections of the older schema into look selections.
void config_def_migrate_loadlut(void);

// The common default rows, in registration order.
const config_default_t *config_def_common_defaults(int *count);
