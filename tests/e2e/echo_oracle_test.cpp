// echo_oracle_test.cpp - the echo of lines read off a terminal, byte for byte against
// readline's own reader.
//
// Off a terminal the shell hands readline a reader of its own: a file is read ahead in
// blocks, a plain line goes in whole and its echo is held, and on a pipe the question "is
// more input waiting?" is answered from what the kernel last said. None of that may change
// a byte that readline prints. The reference is the same shell built once more with
// readline's own reader left in place (tansy_oracle), fed from a pipe.
//
// One generated script per screen (a prompt length and a width) holds lines whose prompt
// and text end just before, on and just after the end of a row, plain ones and ones that
// are not (a multibyte letter, editing keys, control characters and NUL bytes, keyboard
// macros that run on past the end of a line, a line begun from the history by C-o),
// programs that take bytes of the shell's input, lines that start or end around the end of
// a read-ahead block, and long lines. Each script goes to the shell from a regular file,
// from a pipe written at once and from a pipe written in pieces, and each must give the
// same standard output, standard error and status as the reference given the script at
// once, or in the same pieces. Pieces end where the echo of many plain lines reaches the
// end of a row: readline draws a row that fills up and then waits for input differently
// from one that it fills at once, and a reader that says input is waiting when none is
// shows there. Where the two differ, the report names the first line of the script that
// makes them differ. Two cases, from a file alone, empty their own input and hold the
// echo of many lines; a last one runs under inputrc settings that change how lines are shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "driver.h"
#include "input/reader.h"

using tansy_test::helper;
using tansy_test::Options;
using tansy_test::Result;
using tansy_test::Sandbox;

namespace {

// Fixed draws. The standard fixes what mt19937 yields, not what its distributions make of
// it, so draws are taken modulo.
class Draw {
  public:
    explicit Draw(unsigned seed) : gen_(seed) {}
    std::size_t below(std::size_t n) { return gen_() % n; }
    bool one_in(std::size_t n) { return below(n) == 0; }

  private:
    std::mt19937 gen_;
};

using namespace std::string_view_literals;

// Keys that readline's emacs keymap binds to something other than inserting them: moving,
// setting the mark and swapping it with the cursor, deleting, killing and yanking,
// transposing, case changes, undo, numeric arguments, quoted insert, history and its
// search, completion, the bell and clearing the screen.
const std::string_view kEditingKeys[] = {
    "\0"sv,   "\017",   "\001",     "\002",  "\005",     "\006",     "\010",     "\177",
    "\013",   "\025",   "\027",     "\031",  "\024",     "\037",     "\007",     "\014",
    "\020",   "\016",   "\003",     "\t",    "\026\001", "\026\177", "\035e",    "\033b",
    "\033f",  "\033d",  "\033\177", "\033u", "\033l",    "\033c",    "\033t",    "\033.",
    "\033[D", "\033[C", "\0333",    "\033-", "\033<",    "\033>",    "\030\030", "\022ec\007"};

// Text that the shell takes as words only: no quote, operator, slash or dot, so that no
// word runs a program or writes a file.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123456789 ,:=+-_@%^";

// Where a line is placed against the end of a read-ahead block.
enum class Crossing {
    starts_last,    // on the block's last byte
    fills_row,      // its part in the block ending where its echo reaches a row's end
    newline_last,   // its newline the block's last byte
    newline_first,  // its newline the next block's first byte
    newline_second, // its newline the next block's second byte
    starts_first,   // on the next block's first byte
};
constexpr std::size_t kCrossings = 6;

// The offset at which a line of `size` bytes, its newline included, starts when it is
// placed `where` against the block that ends at `block_end`; `row_end` is the length at
// which the echo of a line reaches the end of the row.
std::size_t placed(std::size_t block_end, Crossing where, std::size_t size, std::size_t row_end) {
    switch (where) {
    case Crossing::starts_last:
        return block_end - 1;
    case Crossing::fills_row:
        return block_end - row_end;
    case Crossing::newline_last:
        return block_end - size;
    case Crossing::newline_first:
        return block_end + 1 - size;
    case Crossing::newline_second:
        return block_end + 2 - size;
    case Crossing::starts_first:
        break;
    }
    return block_end;
}

// The lines of one script and the offsets at which a pipe gets it in pieces.
class Script {
  public:
    Script(std::size_t prompt, std::size_t columns, unsigned seed)
        : prompt_(prompt), columns_(columns), draw_(seed) {
        // Prompt and text that end around the first two row ends a line can reach, and
        // texts as long as the screen is wide.
        std::size_t row = (prompt + 7 + columns - 1) / columns * columns;
        for (std::size_t end : {row, row + columns, prompt + columns})
            for (std::size_t total : {end - 1, end, end + 1})
                totals_.push_back(total);
    }

    const std::string &input() const { return input_; }
    const std::vector<std::size_t> &cuts() const { return cuts_; }
    // The offset just past each line, in order.
    const std::vector<std::size_t> &ends() const { return ends_; }
    // The length at which the echo of a line reaches the end of the row it starts on.
    std::size_t row_end() const { return (prompt_ / columns_ + 1) * columns_ - prompt_; }

    // A line, its newline added. A pipe may get a plain line in two pieces, the first
    // ending where its echo reaches the end of the row.
    void add(const std::string &text, bool plain) {
        std::size_t start = input_.size();
        input_ += text + "\n";
        ends_.push_back(input_.size());
        if (plain && row_end() < text.size() && (cut_next_ || draw_.one_in(3)))
            cuts_.push_back(start + row_end());
        cut_next_ = cut_next_ && !plain;
    }

    // Up to `count` generated lines, stopping well before `before`: plain lines and lines
    // with a multibyte letter, and with `editing` lines with editing keys and programs that
    // take bytes of the input too. Some keys leave readline drawing every later line so
    // that a line shown in two goes looks the same as one shown at once, and a program
    // starts the next block at the end of the bytes it took, so lines placed against the
    // ends of blocks come before either.
    void generate(std::size_t count, std::size_t before, bool editing) {
        for (; count > 0 && input_.size() + 1000 < before; count--) {
            std::size_t kind = draw_.below(editing ? 28 : 11);
            if (kind < 8)
                add(plain_text(next_total()), true);
            else if (kind < 11)
                add(multibyte_text(next_total()), false);
            else if (kind < 20)
                edited_line();
            else if (kind < 22)
                macro_lines();
            else if (kind < 24)
                operate_lines();
            else
                program_line();
        }
    }

    // Plain lines of a few thousand bytes at most that end exactly at `at`.
    void fill_to(std::size_t at) {
        while (input_.size() < at) {
            std::size_t gap = at - input_.size();
            add("echo " + letters((gap < 4000 + 7 ? gap : 4000) - 6), true);
        }
    }

    // The next length, in columns with the prompt, of the lines around row ends.
    std::size_t next_total() { return totals_[next_++ % totals_.size()]; }

    // "echo ..." of `total` columns with the prompt.
    std::string plain_text(std::size_t total) { return "echo " + letters(total - prompt_ - 5); }

    // The same with a two-byte letter in it, which readline measures in its multibyte mode.
    std::string multibyte_text(std::size_t total) {
        std::string s = plain_text(total);
        return s.replace(5 + draw_.below(s.size() - 5), 1, "\xc3\xa9");
    }

    // A line of `size` bytes, its newline included, whose command prints nothing.
    std::string quiet_text(std::size_t size) { return "cd . " + letters(size - 6); }

  private:
    // Letters drawn at random, or one letter over and over, which readline draws with other
    // cursor moves when it shows a line in two goes.
    std::string letters(std::size_t n) {
        if (draw_.one_in(3))
            return std::string(n, kLetters[draw_.below(kLetters.size())]);
        std::string s;
        for (; n > 0; n--)
            s += kLetters[draw_.below(kLetters.size())];
        return s;
    }

    // Runs of letters with editing keys among them; a pipe may get it in two pieces.
    void edited_line() {
        std::string s = "echo " + letters(1 + draw_.below(8));
        for (std::size_t n = 1 + draw_.below(6); n > 0; n--) {
            s += kEditingKeys[draw_.below(std::size(kEditingKeys))];
            s += letters(draw_.below(12));
        }
        if (draw_.one_in(2))
            cuts_.push_back(input_.size() + 1 + draw_.below(s.size() - 1));
        add(s, false);
    }

    // A keyboard macro recorded across the end of a line and run on a later one: readline
    // then holds keys of its own (the rest of the macro after its newline) to read before
    // the input that follows.
    void macro_lines() {
        add("echo " + letters(1 + draw_.below(8)) + "\030(" + letters(draw_.below(8)), false);
        add("echo " + letters(draw_.below(8)) + "\030)" + letters(draw_.below(8)), false);
        add("echo " + letters(1 + draw_.below(8)) + "\030e" + letters(draw_.below(8)), false);
    }

    // A line recalled from the history and accepted with operate-and-get-next (C-o): the
    // next line begins with the history line after it, one that wraps, already in the
    // buffer, and the keys typed after C-o go in behind it.
    void operate_lines() {
        add("echo " + letters(1 + draw_.below(8)), true);
        add(plain_text(next_total() + columns_), true);
        add("\020\020\017" + letters(1 + draw_.below(8)), false);
    }

    // A program that takes bytes of the shell's input, some of them newlines. The next
    // plain line reaches a pipe in two pieces, where a count of waiting bytes that the
    // program took would show.
    void program_line() {
        std::size_t n = 1 + draw_.below(40);
        add(helper("take_bytes") + " " + std::to_string(n), false);
        std::string taken = letters(n);
        for (std::size_t i = 0; i < n; i += 1 + draw_.below(20))
            taken[i] = '\n';
        input_ += taken;
        ends_.push_back(input_.size());
        cut_next_ = true;
    }

    std::size_t prompt_;
    std::size_t columns_;
    Draw draw_;
    std::vector<std::size_t> totals_;
    std::size_t next_ = 0;
    bool cut_next_ = false;
    std::string input_;
    std::vector<std::size_t> cuts_;
    std::vector<std::size_t> ends_;
};

// Bytes as C would write them, for a report.
std::string shown(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

bool same(const Result &a, const Result &b) {
    return a.out == b.out && a.err == b.err && a.status == b.status && a.signal == b.signal &&
           a.timed_out == b.timed_out;
}

// What differs between the two, from a little before the first byte that does.
std::string difference(const Result &oracle, const Result &shell) {
    auto excerpt = [](const std::string &s, std::size_t at) {
        std::size_t from = at > 40 ? at - 40 : 0;
        return "\"" + shown(std::string_view(s).substr(from, 100)) + "\"";
    };
    for (auto part : {&Result::out, &Result::err}) {
        const std::string &a = oracle.*part, &b = shell.*part;
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            at++;
        if (a != b)
            return std::string(part == &Result::out ? "standard output" : "standard error") +
                   " from byte " + std::to_string(at) + "\n  readline's reader: " + excerpt(a, at) +
                   "\n  the shell's:       " + excerpt(b, at);
    }
    return "status " + std::to_string(shell.status) + ", signal " + std::to_string(shell.signal) +
           (shell.timed_out ? " (timed out)" : "") + "; readline's reader: status " +
           std::to_string(oracle.status) + ", signal " + std::to_string(oracle.signal);
}

struct Feed {
    const char *name;
    bool file;
    bool pieces;
};
const Feed kFeeds[] = {
    {"a file", true, false},
    {"a pipe written at once", false, false},
    {"a pipe written in pieces", false, true},
};

enum class Screen { root, sandbox, deep, narrow };

std::string screen_name(Screen s) {
    switch (s) {
    case Screen::root:
        return "Root";
    case Screen::sandbox:
        return "Sandbox";
    case Screen::deep:
        return "Deep";
    case Screen::narrow:
        return "Narrow";
    }
    return "";
}

void PrintTo(Screen s, std::ostream *os) {
    *os << screen_name(s);
}

// Runs scripts in a sandbox, on a screen of a given width, through the shell and through
// the reference, and compares.
class Runner {
  public:
    // `term` is the terminal type readline is told of; empty leaves TERM out.
    Runner(const Sandbox &s, std::string cwd, std::size_t columns, std::string name,
           std::string inputrc = "/dev/null", std::string term = "xterm")
        : s_(s), cwd_(std::move(cwd)), columns_(columns), name_(std::move(name)),
          inputrc_(std::move(inputrc)), term_(std::move(term)) {}

    std::size_t prompt() const { return cwd_.size() + 2; }
    std::size_t columns() const { return columns_; }

    // The script's first `size` bytes from `feed`, to the shell or to the reference.
    Result run(const Script &script, std::size_t size, const Feed &feed, bool oracle) const {
        Options o;
        o.env = {"PATH=" + s_.path("nothing"), "LANG=C.UTF-8", "INPUTRC=" + inputrc_,
                 "HOME=" + s_.dir(), "COLUMNS=" + std::to_string(columns_)};
        if (!term_.empty())
            o.env.push_back("TERM=" + term_);
        o.cwd = cwd_;
        o.file_input = feed.file;
        o.shell = oracle ? TANSY_ORACLE : "";
        if (feed.pieces)
            for (std::size_t cut : script.cuts())
                if (cut < size)
                    o.cuts.push_back(cut);
        return s_.run(script.input().substr(0, size), o);
    }

    // Checks the script from each of `feeds` against the reference fed from a pipe in the
    // same pieces, or, for a script that writes into its own input, fed the same way. Where
    // the shell differs, finds the first line that makes it differ.
    void check(const Script &script, std::span<const Feed> feeds = kFeeds,
               bool writes_input = false) const {
        const auto &ends = script.ends();
        for (const Feed &feed : feeds) {
            const Feed reference = writes_input ? feed : Feed{"", false, feed.pieces};
            auto differs = [&](std::size_t size, Result *oracle, Result *shell) {
                *oracle = run(script, size, reference, true);
                *shell = run(script, size, feed, false);
                return !same(*oracle, *shell);
            };
            Result oracle, shell;
            if (!differs(script.input().size(), &oracle, &shell))
                continue;
            std::size_t good = 0, bad = ends.size() - 1; // lines [0, good) make no difference
            while (good < bad) {
                std::size_t mid = (good + bad) / 2;
                if (differs(ends[mid], &oracle, &shell))
                    bad = mid;
                else
                    good = mid + 1;
            }
            differs(ends[bad], &oracle, &shell);
            std::size_t start = bad > 0 ? ends[bad - 1] : 0;
            ADD_FAILURE() << name_ << " screen (" << columns_ << " columns), from " << feed.name
                          << ": line " << bad + 1 << " of " << ends.size() << ", at byte " << start
                          << ", \""
                          << shown(
                                 std::string_view(script.input()).substr(start, ends[bad] - start))
                          << "\": " << difference(oracle, shell);
        }
    }

  private:
    const Sandbox &s_;
    std::string cwd_;
    std::size_t columns_;
    std::string name_;
    std::string inputrc_;
    std::string term_;
};

class Echo : public testing::TestWithParam<Screen> {
  protected:
    Runner runner() {
        std::size_t prompt = s_.dir().size() + 2;
        std::string name = screen_name(GetParam());
        switch (GetParam()) {
        case Screen::root:
            return {s_, "/", 24, name};
        case Screen::sandbox:
            return {s_, s_.dir(), prompt + 30, name};
        case Screen::deep: {
            std::string deep = s_.path(std::string(60, 'd'));
            mkdir(deep.c_str(), 0755);
            return {s_, deep, deep.size() + 2 + 17, name};
        }
        case Screen::narrow:
            // The prompt itself wraps.
            return {s_, s_.dir(), prompt / 2 + 3, name};
        }
        return {s_, "/", 80, name};
    }

    Sandbox s_;
};

// Each screen's script opens with plain lines of 257 and 1 000 characters, which outgrow
// the room that the held echo first makes beside the prompt, the first by a byte. Then
// plain lines and lines that are not, in turn, are placed in each of six ways against the
// ends of the first three blocks; these lines wrap, so that a line taken for plain with
// only its part in the block shows. On the first screen a plain line longer than a block
// comes next. Lines with editing keys and programs follow.
TEST_P(Echo, IsReadlinesOwnFromEveryFeed) {
    const auto screen = static_cast<std::size_t>(GetParam());
    const Runner runner = this->runner();
    Script script(runner.prompt(), runner.columns(), 17u + static_cast<unsigned>(screen));
    for (std::size_t length : {257, 1000})
        script.add(script.plain_text(runner.prompt() + length), true);
    for (std::size_t block = 1; block <= 3; block++) {
        std::size_t slot = screen * 3 + block - 1;
        bool plain = slot % 2 == 0;
        std::size_t total = script.next_total() + runner.columns();
        std::string text = plain ? script.plain_text(total) : script.multibyte_text(total);
        auto where = static_cast<Crossing>(slot / 2 % kCrossings);
        std::size_t start =
            placed(block * ox::reader_block, where, text.size() + 1, script.row_end());
        script.generate(100, start, false);
        script.fill_to(start);
        script.add(text, plain);
    }
    if (GetParam() == Screen::root)
        script.add(script.plain_text(runner.prompt() + 20000), true);
    script.generate(80, SIZE_MAX, true);
    runner.check(script);
}

// A line that empties the very file the shell reads, through /dev/stdin, and that runs past
// the end of a block with its '>' before it: the next line is read from what the file holds
// then, as readline's own reader reads it, even though the part of the line with the '>'
// is no longer read ahead.
TEST(EchoFromAFile, LineAcrossABlockEndThatEmptiesTheInput) {
    Sandbox s;
    const Runner runner(s, s.dir(), s.dir().size() + 2 + 30, "Sandbox");
    Script script(runner.prompt(), runner.columns(), 5);
    const std::string empties = "echo x > /dev/stdin ";
    script.generate(100, ox::reader_block, false);
    script.fill_to(ox::reader_block - empties.size());
    script.add(empties + std::string(40, 'y'), true);
    script.add("echo never", true);
    runner.check(script, std::span(kFeeds, 1), true);
}

// Plain lines of a block each, whose commands print nothing, from a file: their echo is held
// line after line, past the most that is held at once (64 KiB).
TEST(EchoFromAFile, HeldEchoOfLinesThatPrintNothing) {
    Sandbox s;
    const Runner runner(s, s.dir(), s.dir().size() + 2 + 30, "Sandbox");
    Script script(runner.prompt(), runner.columns(), 6);
    for (int line = 0; line < 5; line++)
        script.add(script.quiet_text(ox::reader_block), true);
    script.add("echo end", true);
    runner.check(script, std::span(kFeeds, 1));
}

// Plain lines and lines that are not, whose prompt and text end around the row's end, from
// every feed, then generated lines.
void check_lines_around_the_row_end(const Runner &runner, unsigned seed) {
    Script script(runner.prompt(), runner.columns(), seed);
    for (std::size_t total = runner.columns() - 6; total <= runner.columns() + 2; total++) {
        script.add(script.plain_text(total), true);
        script.add(script.multibyte_text(total), false);
    }
    script.generate(40, SIZE_MAX, true);
    runner.check(script);
}

// Settings of the inputrc that change how readline shows a line: it scrolls a line that
// comes near the row's end instead of wrapping it, puts a mode string before the prompt, or
// works in byte mode throughout.
TEST(EchoWithAnInputrc, SettingsThatChangeHowALineIsShown) {
    const char *const settings[] = {"set horizontal-scroll-mode on", "set show-mode-in-prompt on",
                                    "set byte-oriented on"};
    Sandbox s;
    unsigned seed = 7;
    for (const char *setting : settings) {
        SCOPED_TRACE(setting);
        s.write("setting.inputrc", std::string(setting) + "\n");
        const Runner runner(s, "/", 36, "Root", s.path("setting.inputrc"));
        check_lines_around_the_row_end(runner, seed++);
    }
}

// Terminals that cannot move the cursor up: readline then shows a line on one row and
// scrolls it sideways once it comes near the row's end, as in horizontal-scroll mode. The
// type named is not one the terminal database knows, or none is named at all.
TEST(EchoOnATerminalType, ThatCannotMoveTheCursorUp) {
    Sandbox s;
    unsigned seed = 11;
    for (const char *term : {"dumb", ""}) {
        SCOPED_TRACE(std::string("TERM=") + term);
        const Runner runner(s, "/", 36, "Root", "/dev/null", term);
        check_lines_around_the_row_end(runner, seed++);
    }
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Echo, testing::Values(Screen::root, Screen::sandbox, Screen::deep, Screen::narrow),
    [](const testing::TestParamInfo<Screen> &info) { return screen_name(info.param); });

} // namespace
