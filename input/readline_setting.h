// readline_setting.h - whether one of readline's boolean settings is on.
#ifndef TANSY_INPUT_READLINE_SETTING_H
#define TANSY_INPUT_READLINE_SETTING_H

#include <cstring>
#include <readline/readline.h>

namespace ox {

// True when the readline variable name, as the inputrc and the locale left it, is "on";
// false for "off" and for a name readline does not know.
inline bool readline_setting_on(const char *name) {
    const char *value = rl_variable_value(name);
    return value != nullptr && std::strcmp(value, "on") == 0;
}

} // namespace ox

#endif
