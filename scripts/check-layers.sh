#!/bin/sh
# Layer check: every #include of libbrenmar, app and kt9-updater must stay
# inside its area or reach an area that the area table of
# docs/architecture.md lets it use. The table is the rule: its rows run
# from the bottom up, and each row's "may use" column names areas of rows
# above it in the document (below it in the layering), so the allowed
# includes point down and cannot form a cycle. An area may use what it
# names and, through them, what they may use. Only a program's main.cpp
# may include the simulator (sim/).
#   check-layers.sh           fails with file:line for every include that breaks a layer
#   check-layers.sh --graph   prints the include graph between areas, its cycles and
#                             the edges the table does not allow
set -eu
. "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
mode=check
[ "${1:-}" = "--graph" ] && mode=graph
doc=docs/architecture.md

includes=$(git ls-files --cached --others --exclude-standard 'libbrenmar/*.cpp' 'libbrenmar/*.h' 'app/*.cpp' 'app/*.h' 'kt9-updater/*.cpp' 'kt9-updater/*.h' |
  xargs grep -snE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' || true)

printf '%s\n' "$includes" | awk -v mode="$mode" -v doc="$doc" '
function area_of_path(p,    n, s) {
    n = split(p, s, "/")
    if (s[1] == "libbrenmar" || s[1] == "app" || s[1] == "kt9-updater") {
        if (s[2] == "src" && n > 3) return s[1] "/" s[3]
        if (s[2] == "include" && n > 4) return s[1] "/" s[4]
    }
    return ""
}
function area_of_include(inc, own,    n, s) {
    n = split(inc, s, "/")
    if (n < 2) return own
    if (s[1] == "brenmar") return "libbrenmar/" s[2]
    if (s[1] == "app") return "app/" s[2]
    if (s[1] == "updater") return "kt9-updater/" s[2]
    if (s[1] == "sim") return "sim"
    return own
}
function layer_of(a) { sub(/\/.*/, "", a); return a }
function doc_error(msg) { printf "%s:%d: %s\n", doc, docline, msg; bad_doc = 1 }
# One row of the area table: | `area` | holds | may use |
function table_row(line,    cells, n, name, uses, t, k, m, toks, target, found, b) {
    n = split(line, cells, "|")
    if (n < 5) return
    name = cells[2]; gsub(/^[ \t]*`|`[ \t]*$/, "", name)
    if (name !~ /^[a-z0-9-]+\/[a-z0-9-]+$/) { doc_error("area names are layer/area: " cells[2]); return }
    if (name in order) { doc_error("area " name " listed twice"); return }
    uses = cells[n - 1]; gsub(/^[ \t]+|[ \t]+$/, "", uses)
    areas[++narea] = name; order[name] = narea
    if (uses == "-") return
    # Names only: commentary belongs in the "holds" column, where it cannot
    # be taken for a rule.
    t = uses; gsub(/`[a-z0-9\/-]+`/, "", t); gsub(/[ ,]/, "", t)
    if (t != "") { doc_error("the \"may use\" column of " name " holds only `area` names: " uses); return }
    m = split(uses, toks, ",")
    for (k = 1; k <= m; k++) {
        t = toks[k]; gsub(/[ `]/, "", t)
        found = 0
        target = layer_of(name) "/" t
        if (!(target in order)) target = t
        if (target in order) {
            if (target == name) { doc_error(name " names itself"); continue }
            allow(name, target); found = 1
        } else {
            for (b = 1; b < narea; b++)
                if (layer_of(areas[b]) == t) { allow(name, areas[b]); found = 1 }
        }
        if (!found) doc_error(name " may use `" t "`, which is no area above it in the table")
    }
}
function allow(a, b,    c) {
    may[a, b] = 1
    for (c = 1; c <= narea; c++)
        if ((b, areas[c]) in may) may[a, areas[c]] = 1
}
BEGIN {
    while ((getline line < doc) > 0) {
        docline++
        if (line ~ /^### Areas/) { in_areas = 1; continue }
        if (in_areas && line ~ /^#/) in_areas = 0
        if (!in_areas || line !~ /^\|/) continue
        if (line ~ /^\| *area *\|/ || line ~ /^\|[-| ]+\|$/) continue
        table_row(line)
    }
    if (narea == 0) { printf "%s: no area table under \"### Areas\"\n", doc; bad_doc = 1 }
}
{
    # path:line:#include "header"
    path = $0; sub(/:.*/, "", path)
    rest = substr($0, length(path) + 2)
    lineno = rest; sub(/:.*/, "", lineno)
    inc = rest; sub(/^[^"<]*["<]/, "", inc); sub(/[">].*/, "", inc)
    from = area_of_path(path)
    if (from == "") next
    to = area_of_include(inc, from)
    if (to == from) next
    edges[from, to]++
    if (!(from in seen)) { seen[from] = 1; nodes[++nnode] = from }
    if (!(to in seen)) { seen[to] = 1; nodes[++nnode] = to }
    if (to == "sim") {
        if (path !~ /\/main\.cpp$/) {
            bad[++nbad] = path ":" lineno ": only a program'"'"'s main.cpp may include the simulator (" inc ")"
            upward[from, to]++
        }
        next
    }
    if (!(from in order)) {
        if (!(from in unlisted)) { unlisted[from] = 1; bad[++nbad] = path ": area " from " is not in the area table of " doc }
        next
    }
    if (!((from, to) in may)) {
        bad[++nbad] = path ":" lineno ": " from " may not use " to " (#include \"" inc "\")"
        upward[from, to]++
    }
}
END {
    if (mode == "graph") {
        for (i = 1; i <= nnode; i++)
            for (j = 1; j <= nnode; j++)
                if ((nodes[i], nodes[j]) in edges) {
                    printf "%s -> %s (%d)%s\n", nodes[i], nodes[j], edges[nodes[i], nodes[j]],
                        ((nodes[i], nodes[j]) in upward) ? "  NOT ALLOWED" : ""
                    reach[nodes[i], nodes[j]] = 1
                }
        for (k = 1; k <= nnode; k++)
            for (i = 1; i <= nnode; i++)
                if ((nodes[i], nodes[k]) in reach)
                    for (j = 1; j <= nnode; j++)
                        if ((nodes[k], nodes[j]) in reach) reach[nodes[i], nodes[j]] = 1
        ncycle = 0
        for (i = 1; i <= nnode; i++) {
            if (nodes[i] in grouped || !((nodes[i], nodes[i]) in reach)) continue
            group = nodes[i]; grouped[nodes[i]] = 1
            for (j = i + 1; j <= nnode; j++)
                if (((nodes[i], nodes[j]) in reach) && ((nodes[j], nodes[i]) in reach)) {
                    group = group " " nodes[j]; grouped[nodes[j]] = 1
                }
            printf "cycle: %s\n", group; ncycle++
        }
        printf "%d cycles\n", ncycle
        exit 0
    }
    for (i = 1; i <= nbad; i++) print bad[i]
    if (bad_doc || nbad) {
        if (nbad) printf "%d includes break the layers of %s\n", nbad, doc
        exit 1
    }
}
' || exit 1
[ "$mode" = graph ] || echo "layer check passed"
