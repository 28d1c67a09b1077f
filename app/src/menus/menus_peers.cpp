// The operations of the smart-key and look load menus as installed by them.
#include "app/menus/menus_peers.h"

namespace
{

const menus_smart_ops_t *smart_ops;
const menus_lookload_ops_t *lookload_ops;

} // namespace

void menus_set_smart_ops(const menus_smart_ops_t *ops) { smart_ops = ops; }
void menus_set_lookload_ops(const menus_lookload_ops_t *ops) { lookload_ops = ops; }
const menus_smart_ops_t *menus_smart(void) { return smart_ops; }
const menus_lookload_ops_t *menus_lookload(void) { return lookload_ops; }
