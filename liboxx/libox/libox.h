// libox.h - base text, memory, list and descriptor routines of the support library.
//
// Every routine reports failure by a null pointer (or by doing nothing) and writes no
// message; the caller decides what to tell the user.
#ifndef LIBOX_H
#define LIBOX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct s_list {
    void *content;
    struct s_list *next;
} t_list;

size_t ox_strlen(const char *s);
int ox_strncmp(const char *s1, const char *s2, size_t n);
void *ox_calloc(size_t nmemb, size_t size);
void ox_bzero(void *s, size_t n);
void *ox_memset(void *s, int c, size_t n);
char *ox_strdup(const char *s);
char *ox_substr(const char *s, unsigned int start, size_t len);
char *ox_strjoin(const char *s1, const char *s2);
char **ox_split(const char *s, char c);
void *ox_cancel(void **tab, size_t len);
char *ox_itoa(int n);

// What writes the output that whoever links the library holds back: it gets the len bytes
// of buf that a writer of the library is about to send to fd (none: fd -1, buf null), writes
// what it holds first, may send those bytes along in the same system call, and returns how
// many of them it sent.
typedef size_t (*ox_output_hook)(int fd, const char *buf, size_t len);
// Sets the hook every writer of the library runs before its first byte; null (the default)
// for none.
void ox_set_output_hook(ox_output_hook release);
// Runs the hook with nothing to send along: what is held is written.
void ox_release_output(void);
// Runs the hook ahead of the len bytes of buf for fd; returns how many of them it sent (0
// with no hook).
size_t ox_release_output_with(int fd, const char *buf, size_t len);

// Writes the count parts to fd in order, through short and interrupted writes, and returns
// how many bytes went out: all of them, or fewer when fd refused the rest (errno says why).
// The parts are used up as they go. Unlike the library's other writers it sends nothing
// held first: it is for files of the shell's own, which no one reads alongside.
struct iovec;
size_t ox_writev_all(int fd, struct iovec *parts, int count);

void ox_putchar_fd(char c, int fd);
void ox_putstr_fd(const char *s, int fd);
void ox_putendl_fd(const char *s, int fd);

int ox_lstsize(t_list *lst);
void ox_lstdelone(t_list *lst, void (*del)(void *));
void ox_lstclear(t_list **lst, void (*del)(void *));

#ifdef __cplusplus
}
#endif

#endif
