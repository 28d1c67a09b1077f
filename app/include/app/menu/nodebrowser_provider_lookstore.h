// The look-store node provider: the folders and looks of one look store
// (lookstore_ctrl.h), browsed one folder deep. The provider is named by the
// store's uid and labelled with the store's display name; it can create
// folders when the store can. It reads the store when made and again
// whenever the registry says the store's content changed, so it lists what
// the store holds now. The look-store registry must be up while the
// provider lives.
#pragma once

#include "app/menu/nodebrowser_provider.h"

// NULL for an unknown store or when out of memory.
nodebrowser_provider_t *nodebrowser_provider_lookstore_new(const char *uid);
// Replaces the label (copied); NULL restores the store's display name.
void nodebrowser_provider_lookstore_set_label(nodebrowser_provider_t *provider, const char *label);
// Stops listening to the store and frees everything; NULL is ignored.
void nodebrowser_provider_lookstore_free(nodebrowser_provider_t *provider);
