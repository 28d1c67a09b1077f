/* The counter scripts/insn-count.sh runs armel programs with: a plugin of
 * qemu-arm (built by that script against the plugin header that
 * scripts/deps-armel.sh installs) that counts the instructions the program
 * executes and models the data cache of the unit's ARM926EJ-S, so that a
 * routine that outgrows the cache shows it in its line fills although its
 * instruction count stays the same.
 *
 * The cache as the unit has it: 16 KiB, 4 ways, 32-byte lines, a line
 * filled only by a load that misses (a store that misses goes to the write
 * buffer and leaves the cache as it was), a dirty line written back when a
 * fill replaces it, the way to replace chosen round-robin in each set.
 *
 * At the end the counts go to qemu's log (qemu-arm -d plugin: standard
 * error) as one line:
 *   kt9-count: instructions N fills N loads N stores N store-misses N write-backs N
 * The model and the counts are one program's: qemu-arm runs each thread of
 * the guest on a vCPU of its own, and they would update them unguarded, so
 * count single-threaded programs only (as kt9_insn_work is). */
#include <qemu-plugin.h>

#include <stdint.h>
#include <stdio.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

enum {
    LINE_SHIFT = 5,
    WAYS = 4,
    SETS = 16384 / (WAYS << LINE_SHIFT),
};

struct cache_set {
    uint32_t line[WAYS]; /* address >> LINE_SHIFT of what each way holds */
    uint8_t valid;       /* one bit per way */
    uint8_t dirty;       /* one bit per way */
    uint8_t next;        /* the way the next fill of this set replaces */
};

static struct cache_set cache[SETS];

static struct {
    uint64_t instructions, fills, loads, stores, store_misses, write_backs;
} counts;

static int cache_way(const struct cache_set *set, uint32_t line)
{
    for (int way = 0; way < WAYS; way++) {
        if ((set->valid >> way & 1) && set->line[way] == line) {
            return way;
        }
    }
    return -1;
}

static void on_access(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t address, void *unused)
{
    (void)vcpu;
    (void)unused;
    /* The guest's addresses are 32 bits, and the ARM926 has no unaligned
     * access, so an access never spans two lines. */
    uint32_t line = (uint32_t)(address >> LINE_SHIFT);
    struct cache_set *set = &cache[line % SETS];
    int way = cache_way(set, line);
    if (qemu_plugin_mem_is_store(info)) {
        counts.stores++;
        if (way < 0) {
            counts.store_misses++;
        } else {
            set->dirty |= (uint8_t)(1u << way);
        }
        return;
    }
    counts.loads++;
    if (way >= 0) {
        return;
    }
    counts.fills++;
    way = set->next;
    set->next = (uint8_t)((way + 1) % WAYS);
    uint8_t bit = (uint8_t)(1u << way);
    if (set->valid & set->dirty & bit) {
        counts.write_backs++;
    }
    set->line[way] = line;
    set->valid |= bit;
    set->dirty &= (uint8_t)~bit;
}

/* A block's instructions are added as the block starts, one inline add
 * rather than a call per instruction; a block left early by a fault counts
 * whole, which the programs counted here do not do in their routines. */
static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *block)
{
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(block);
    qemu_plugin_register_vcpu_tb_exec_inline(block, QEMU_PLUGIN_INLINE_ADD_U64, &counts.instructions, n);
    for (size_t i = 0; i < n; i++) {
        qemu_plugin_register_vcpu_mem_cb(qemu_plugin_tb_get_insn(block, i), on_access, QEMU_PLUGIN_CB_NO_REGS,
                                         QEMU_PLUGIN_MEM_RW, NULL);
    }
}

static void on_guest_exit(qemu_plugin_id_t id, void *unused)
{
    (void)id;
    (void)unused;
    char text[256];
    snprintf(text, sizeof text,
             "kt9-count: instructions %llu fills %llu loads %llu stores %llu store-misses %llu write-backs %llu\n",
             (unsigned long long)counts.instructions, (unsigned long long)counts.fills,
             (unsigned long long)counts.loads, (unsigned long long)counts.stores,
             (unsigned long long)counts.store_misses, (unsigned long long)counts.write_backs);
    qemu_plugin_outs(text);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc, char **argv)
{
    (void)info;
    if (argc > 0) {
        fprintf(stderr, "kt9-count: takes no arguments, got \"%s\"\n", argv[0]);
        return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_guest_exit, NULL);
    return 0;
}
