// tansy.h - the shell's types and the functions its stages offer one another.
//
// Everything here has C linkage and C-style data: heap texts released with free,
// string tables, t_list chains and plain int results.
#ifndef TANSY_H
#define TANSY_H

#include <stddef.h>
#include <sys/types.h>

#include "liboxx/liboxx.h"
#include "utils/quote_state.h"

#ifdef __cplusplus
extern "C" {
#endif

// One variable of the environment store; both texts are owned by the entry.
typedef struct s_env {
    void *key;
    void *value;
} t_env;

// One command of a line. executable is args[0] itself until the runner replaces it.
typedef struct s_cmd {
    int fd_in;
    int fd_out;
    char *executable;
    char **args;
} t_cmd;

// utils/: quote-aware text
int ox_is_in_quote(const char *str, size_t n);
size_t ox_seglen_quoted(const char *str, char c);
char **ox_split_quoted(const char *s, char c);
size_t ox_strncpy(char *dst, const char *src, size_t n);
char *ox_strreplace(const char *str, const char *fill, size_t start, size_t stop);
ssize_t ox_strnchr(const char *str, char c);
void ox_strshift(char *str, int shift);
char *ox_quote_remover(char *str);
int ox_str_is_empty(const char *str);

// spacer, syntatics: line preparation
char *ox_normalizer(const char *str);
int ox_syntatic_verif(const char *str);
int ox_empty_verif(const char *str);

// file, outfile, infile, heredoc: redirections
int ox_file_is_readable(const char *path);
int ox_file_is_writable(const char *path);
int ox_file_is_appendable(const char *path);
int ox_file_is_executable(const char *path);
int ox_outfile(char *line);
int ox_infile(char *line);
int ox_heredoc(const char *stop);

// cmds, cmd, env_fill: command building
t_list **ox_parse_cmds(char *line, t_list **env, int infile, int outfile);
int ox_cmd_filler(t_list *element, char **args, t_list **env);
void ox_cmddel(void *ptr);
char *ox_env_filler(t_list **env, const char *str);

// env, env2, env3: environment store
t_list **init_env(char **env);
int add_sort(t_list **head, t_env *var);
const char *get_value_by_key(const char *key, t_list **head);
int set_value_by_key(const char *key, char *value, t_list **head);
int create_value_by_key(char *key, char *value, t_list **head);
int create_value_by_key_dup(const char *key, const char *value, t_list **env);
char **env_to_strs(t_list **head);
void env_del(void *ptr);
char *get_key(const char *str);
char *get_value(const char *str);
int get_index(const char *s, char c);
void swap_env(void **a, void **b);
void swap_env_3(void **a, void **b, void **c);

// execution
int ox_cmds_executor(t_list **cmds, t_list **env);

// builtins/
int echo(int fd, char **strs);
char *conca(char **strings);
int check_argument(const char *str, int *check, int i);
int is_space(char c);
int pwd(int fd);
char *get_pwd(int fd);
int print_env(t_list **head, int fd);
int print_export(t_list **head, int fd);
int move_folder(const char *path, int fd);

#ifdef __cplusplus
}
#endif

#endif
