// cmds.cpp - the command list of a prepared line.
//
// The line arrives normalised, checked and without its redirections. It is cut at unquoted
// "|" into commands and each command at unquoted blanks into words; the first command reads
// the line's input descriptor and the last writes its output descriptor, every descriptor in
// between being left at -1 for the runner's pipes. The list never owns a descriptor.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/unique_text.h"
#include "tansy.h"

// Builds len (at least 1) nodes, each with a fresh record whose descriptors are -1 and
// whose texts are null, and stores the first in the handle. Returns 0, or 1 after a failed
// allocation with what was built released and the head null.
static int ox_cmds_init(t_list **cmds, size_t len) {
    t_list **link = cmds;

    for (size_t i = 0; i < len; i++) {
        // Linked at once, so the chain is well formed for the release at every step.
        *link = static_cast<t_list *>(ox_calloc(1, sizeof(t_list)));
        if (!*link) {
            ox_lstclear(cmds, ox_cmddel);
            return 1;
        }
        t_cmd *cmd = static_cast<t_cmd *>(ox_calloc(1, sizeof(t_cmd)));
        if (!cmd) {
            ox_lstclear(cmds, ox_cmddel);
            return 1;
        }
        cmd->fd_in = -1;
        cmd->fd_out = -1;
        (*link)->content = cmd;
        link = &(*link)->next;
    }
    return 0;
}

// Counts the commands of line, builds their empty records and places infile on the first
// and outfile on the last. A line without any command leaves the head null. 0 or 1.
static int ox_cmds_prep(t_list **cmds, const char *line, int infile, int outfile) {
    // Without any bar, quoted or not, a line that holds anything is one stretch.
    size_t len = std::strchr(line, '|') ? ox_seglen_quoted(line, '|') : line[0] != '\0';

    if (len == 0)
        return 0;
    if (ox_cmds_init(cmds, len))
        return 1;
    static_cast<t_cmd *>((*cmds)->content)->fd_in = infile;
    t_list *last = *cmds;
    while (last->next)
        last = last->next;
    static_cast<t_cmd *>(last->content)->fd_out = outfile;
    return 0;
}

// Fills the record of node with the words of command. 0, or 1 with the record unfilled
// and the words released.
static int fill_command(t_list *node, t_list **env, const char *command) {
    // Only blanks separate words: a tab is ordinary text.
    ox::unique_tab args(ox_split_quoted(command, ' '));
    if (ox_cmd_filler(node, args.get(), env))
        return 1;
    args.release(); // now held by the record
    return 0;
}

// Splits line into commands and words and fills the records in order, one segment per
// node. Returns 0, or 1 with the whole list released.
static int ox_cmds_fill(t_list **cmds, t_list **env, const char *line) {
    // A line without a bar is its own one segment (or none, when it is empty), so its
    // words are cut from the line itself rather than from a copy.
    if (!std::strchr(line, '|')) {
        if (*cmds && fill_command(*cmds, env, line)) {
            ox_lstclear(cmds, ox_cmddel);
            return 1;
        }
        return 0;
    }
    ox::unique_tab segments(ox_split_quoted(line, '|'));
    if (!segments) {
        ox_lstclear(cmds, ox_cmddel);
        return 1;
    }
    t_list *node = *cmds;
    for (size_t i = 0; segments.get()[i] && node; i++, node = node->next) {
        if (fill_command(node, env, segments.get()[i])) {
            ox_lstclear(cmds, ox_cmddel);
            return 1;
        }
    }
    return 0;
}

// Returns the command list of line (which is only read) as a new handle, fed by infile and
// feeding outfile, or null with nothing of the list left allocated. The only message on
// these paths is the one an expansion writes when memory runs out.
t_list **ox_parse_cmds(char *line, t_list **env, int infile, int outfile) {
    std::unique_ptr<t_list *, ox::free_deleter> cmds(
        static_cast<t_list **>(ox_calloc(1, sizeof(t_list *))));
    if (!cmds)
        return nullptr;
    if (ox_cmds_prep(cmds.get(), line, infile, outfile))
        return nullptr;
    if (ox_cmds_fill(cmds.get(), env, line))
        return nullptr;
    return cmds.release();
}
