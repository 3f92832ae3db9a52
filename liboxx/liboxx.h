// liboxx.h - the whole support library: base routines, extras and formatted output.
#ifndef LIBOXX_H
#define LIBOXX_H

#include <stdarg.h>
#include <stddef.h>

#include "libox/libox.h"

#ifdef __cplusplus
extern "C" {
#endif

// extra/
int ox_strcmp(const char *s1, const char *s2);
int ox_is_in(const char *str, char c);
char *ox_strndup(const char *src, size_t n);
char *ox_strfjoin(char *s1, char *s2);
char *ox_strmerger(size_t arg_len, ...);
void ox_freer_ultimate(size_t len, ...);
void ox_freer_tab(char **tab);
void ox_freer_tab_ultimate(size_t len, ...);
// 0 once all len bytes are written, resuming short and interrupted writes; -1 when fd
// refuses them.
int ox_write_all(int fd, const char *buf, size_t len);

// printf/: every byte goes out in a write of its own; results are byte counts or -1.
int ox_printf(const char *format, ...);
int ox_dprintf(int fd, const char *format, ...);
int ox_eprintf(const char *format, ...);
int ox_vdprintf(int fd, const char *format, va_list va);

int ox_skipflag(const char *str);
int ox_isarg(int c);
int ox_isdigit(int c);
// The argument list travels by pointer so that every conversion consumes from the
// caller's list, as a va_list may not be used again after being passed by value.
int ox_dprintflag(int fd, const char *flag, va_list *va);
int ox_dprintarg(int fd, int arg, va_list *args);
int ox_putchar_fd_p(int fd, char c);
int ox_putstr_fd_p(int fd, const char *str);
int ox_dprintul_base(int fd, unsigned long long n, const char *base);
int ox_dprintl_base(int fd, long long n, const char *base);
int ox_dprintul(int fd, unsigned long long n);
int ox_dprintx(int fd, unsigned int n);
int ox_dprint_upperx(int fd, unsigned int n);
int ox_dprintptr(int fd, void *ptr);
int ox_dprintstrtab(int fd, char **tab);

#ifdef __cplusplus
}
#endif

#endif
