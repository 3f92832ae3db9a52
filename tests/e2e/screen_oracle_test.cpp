// screen_oracle_test.cpp - the screen with suggestions and colours is plain readline's
// screen with exactly the expected cells faint, bold or red.
//
// The same keys go to two shells at pseudo-terminals of the same size, one with the
// decorations and one without, and what each writes is played on a small terminal
// emulator. After every key the two screens must hold the same text everywhere but in the
// suggestion's cells after the cursor, which must be blank in the plain one, faint in the
// other and never in the row's last column; the bold and red cells must spell the words
// expected; and a key typed alone must cost the decorated shell at most one write.
#include <clocale>
#include <cwchar>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"

namespace {

using tansy_test::KeyByKey;
using tansy_test::Options;
using tansy_test::Sandbox;

// The part of an xterm that readline and the decorations use: printing with autowrap
// held at the last column, the cursor motions, erasing, inserting and deleting
// characters, and the bold, faint and foreground attributes.
class Screen {
  public:
    struct Cell {
        std::string ch = " ";
        bool bold = false;
        bool faint = false;
        int fg = -1;
        bool right_half = false; // the second cell of a wide character
    };

    Screen(int rows, int cols) { resize(rows, cols); }

    void resize(int rows, int cols) {
        rows_ = rows;
        cols_ = cols;
        grid_.resize(static_cast<std::size_t>(rows));
        for (auto &row : grid_)
            row.resize(static_cast<std::size_t>(cols));
        row_ = std::min(row_, rows - 1);
        col_ = std::min(col_, cols - 1);
        pending_ = false;
    }

    void feed(const std::string &bytes) {
        for (char ch : bytes)
            put(static_cast<unsigned char>(ch));
    }

    const Cell &at(int r, int c) const {
        return grid_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
    }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int row() const { return row_; }
    int col() const { return col_; }

    std::string text() const {
        std::string out;
        for (const auto &row : grid_) {
            std::string line;
            for (const Cell &c : row)
                if (!c.right_half)
                    line += c.ch;
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            out += line + "\n";
        }
        return out;
    }

  private:
    void put(unsigned char b) {
        if (state_ == 1) { // after ESC
            state_ = b == '[' ? 2 : b == ']' ? 3 : b == '(' || b == ')' ? 4 : 0;
            params_.clear();
            return;
        }
        if (state_ == 2) {
            if (b >= 0x40 && b <= 0x7e) {
                state_ = 0;
                csi(static_cast<char>(b));
            } else
                params_ += static_cast<char>(b);
            return;
        }
        if (state_ == 3) {
            if (b == 7)
                state_ = 0;
            return;
        }
        if (state_ == 4) {
            state_ = 0;
            return;
        }
        if (!utf8_.empty() || b >= 0x80) {
            utf8_ += static_cast<char>(b);
            std::mbstate_t st{};
            wchar_t wc = 0;
            std::size_t n = std::mbrtowc(&wc, utf8_.data(), utf8_.size(), &st);
            if (n == static_cast<std::size_t>(-2))
                return;
            std::string ch = utf8_;
            utf8_.clear();
            print(n == static_cast<std::size_t>(-1) ? "?" : ch,
                  n == static_cast<std::size_t>(-1) ? 1 : wcwidth(wc));
            return;
        }
        switch (b) {
        case 0x1b:
            state_ = 1;
            return;
        case '\r':
            col_ = 0;
            pending_ = false;
            return;
        case '\n':
            line_feed();
            pending_ = false;
            return;
        case '\b':
            if (pending_)
                pending_ = false;
            else if (col_ > 0)
                col_--;
            return;
        case '\a':
            return;
        case '\t':
            col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
            return;
        default:
            if (b >= 0x20 && b < 0x7f)
                print(std::string(1, static_cast<char>(b)), 1);
        }
    }

    void line_feed() {
        if (row_ + 1 < rows_) {
            row_++;
            return;
        }
        grid_.erase(grid_.begin());
        grid_.emplace_back(static_cast<std::size_t>(cols_));
    }

    void print(const std::string &ch, int width) {
        if (width <= 0) {
            int c = pending_ ? col_ : std::max(0, col_ - 1);
            Cell &cell = grid_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(c)];
            (cell.right_half && c > 0
                 ? grid_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(c - 1)]
                 : cell)
                .ch += ch;
            return;
        }
        if (pending_ || (width == 2 && col_ == cols_ - 1)) {
            col_ = 0;
            line_feed();
            pending_ = false;
        }
        Cell cell = attrs_;
        cell.ch = ch;
        set(row_, col_, cell);
        if (width == 2) {
            Cell half = attrs_;
            half.ch = "";
            half.right_half = true;
            set(row_, col_ + 1, half);
        }
        if (col_ + width >= cols_) {
            col_ = cols_ - 1;
            pending_ = true;
        } else
            col_ += width;
    }

    void set(int r, int c, const Cell &cell) {
        grid_[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = cell;
    }

    void erase(int r, int from, int to) {
        for (int c = from; c < to; c++)
            set(r, c, Cell{});
    }

    std::vector<int> numbers() const {
        std::vector<int> out;
        std::string cur;
        for (char ch : params_ + ";") {
            if (ch == ';') {
                out.push_back(cur.empty() ? -1 : std::stoi(cur));
                cur.clear();
            } else if (ch >= '0' && ch <= '9')
                cur += ch;
        }
        return out;
    }

    void csi(char final) {
        if (!params_.empty() && (params_[0] == '?' || params_[0] == '>'))
            return;
        std::vector<int> p = numbers();
        int n = p[0] < 1 ? 1 : p[0];
        auto &row = grid_[static_cast<std::size_t>(row_)];
        if (final != 'm')
            pending_ = false;
        switch (final) {
        case 'A':
            row_ = std::max(0, row_ - n);
            break;
        case 'B':
            row_ = std::min(rows_ - 1, row_ + n);
            break;
        case 'C':
            col_ = std::min(cols_ - 1, col_ + n);
            break;
        case 'D':
            col_ = std::max(0, col_ - n);
            break;
        case 'G':
            col_ = std::min(cols_ - 1, n - 1);
            break;
        case 'H':
            row_ = std::min(rows_ - 1, n - 1);
            col_ = p.size() > 1 && p[1] > 0 ? std::min(cols_ - 1, p[1] - 1) : 0;
            break;
        case 'K':
            if (p[0] <= 0)
                erase(row_, col_, cols_);
            else if (p[0] == 1)
                erase(row_, 0, col_ + 1);
            else
                erase(row_, 0, cols_);
            break;
        case 'J':
            erase(row_, col_, cols_);
            for (int r = row_ + 1; r < rows_; r++)
                erase(r, 0, cols_);
            break;
        case 'P':
            for (int i = 0; i < n; i++) {
                row.erase(row.begin() + col_);
                row.emplace_back();
            }
            break;
        case '@':
            for (int i = 0; i < n; i++) {
                row.insert(row.begin() + col_, Cell{});
                row.pop_back();
            }
            break;
        case 'X':
            erase(row_, col_, std::min(cols_, col_ + n));
            break;
        case 'm':
            for (std::size_t i = 0; i < p.size(); i++) {
                int v = p[i] < 0 ? 0 : p[i];
                if (v == 0)
                    attrs_ = Cell{};
                else if (v == 1)
                    attrs_.bold = true;
                else if (v == 2)
                    attrs_.faint = true;
                else if (v == 22)
                    attrs_.bold = attrs_.faint = false;
                else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97))
                    attrs_.fg = v >= 90 ? v - 90 + 8 : v - 30;
                else if (v == 39)
                    attrs_.fg = -1;
                else if (v == 38 || v == 48)
                    i += 2;
            }
            break;
        default:
            break;
        }
    }

    int rows_ = 0;
    int cols_ = 0;
    std::vector<std::vector<Cell>> grid_;
    int row_ = 0;
    int col_ = 0;
    bool pending_ = false; // the last column was written: the next character wraps
    Cell attrs_;
    int state_ = 0;
    std::string params_;
    std::string utf8_;
};

// One batch of keys, what the decorated screen must show after it, and what the terminal
// does first.
struct Step {
    std::string keys;
    std::string suggestion; // the faint text after the cursor, as shown
    std::string bold = "";  // the bold cells' text, in reading order
    std::string red = "";   // the red cells' text
    int resize_cols = 0;    // the terminal takes this width before the keys
    // What the plain shell is typed instead, for a key that takes a suggestion.
    const char *plain_keys = nullptr;
    // The key runs a command, which writes, or rings readline's bell, which it writes apart.
    bool writes_more = false;
    // The shell is sent SIGCONT first, as fg sends it. (Started as the leader of its own
    // session, the shell is never stopped by Ctrl-Z: the system drops the stop, and readline
    // goes on as it does after fg.)
    bool resume = false;
    // A program put into PATH, or taken out of it, before the keys.
    const char *install = nullptr;
    const char *remove = nullptr;
};

struct Case {
    const char *name;
    int rows;
    int cols;
    std::vector<Step> steps;
    std::string inputrc = "";
    std::vector<std::string> env = {};           // for both shells, in place of the usual
    std::vector<std::string> decorated_env = {}; // for the decorated one alone
    bool slow_lookups = false; // every access(2) of the decorated shell takes 30 ms
};

const std::string a70(70, 'a');
const std::string b28(28, 'b');
const std::string wide = "\xe4\xb8\xad"; // one character two cells wide
const std::string ellipsis = "\xe2\x80\xa6";

// The history, oldest first.
const std::vector<std::string> history = {
    "echo " + std::string(30, 'c') + wide + wide + " end",
    "echo " + std::string(31, 'c') + wide + "tail",
    "echo emoji \xf0\x9f\x98\x80 x", // a width terminals disagree on
    "echo caf\x65\xcc\x81 and more", // an accent that combines with the e before it
    "echo " + b28 + "b" + wide + "x",
    "lsx -l /",
    "zzqq --version", // not found: never suggested
    "echo " + a70,
    "echo hello world",
};

const std::string up = "\x1b[A";
const std::string meta_f = "\x1b"
                           "f";
const std::string kill_line = "\x15";
const std::string a69(69, 'a');
const std::string right = "\x1b[C";

std::vector<Case> cases() {
    return {
        {"TypingAlongAndTakingIt",
         24,
         80,
         {{"e", "cho hello world"},
          {"c", "ho hello world"},
          {"h", "o hello world"},
          {"o", " hello world", "echo"},
          {" ", "hello world", "echo"},
          {"a", std::string(69, 'a'), "echo"},
          {right, "", "echo", "", 0, a69.c_str()},
          {"\r", "", "", "", 0, nullptr, true},
          {"e", "cho " + a70},
          {"\x7f", ""},
          {"e", "cho " + a70},
          {"\x1b[D", "", "", "e"}}},
        {"CutAtTheRowsEnd",
         24,
         40,
         {{"echo a", std::string(29, 'a') + ellipsis, "echo"},
          {meta_f, "", "echo", "", 0, a69.c_str()},
          {kill_line, ""},
          {"echo h", "ello world", "echo"},
          {meta_f, " world", "echo", "", 0, "ello"},
          {"\x06", "", "echo", "", 0, " world"},
          {kill_line, ""},
          {"echo h", "ello world", "echo"},
          {"\x05", "", "echo", "", 0, "ello world"}}},
        {"WrappedLine",
         24,
         40,
         {{"echo " + std::string(40, 'a'), std::string(30, 'a'), "echo"},
          {"\x7f", "", "echo"},
          {"a", std::string(30, 'a'), "echo"}}},
        {"WideCharactersAtTheEdge",
         24,
         40,
         {{"echo " + b28, "b" + ellipsis, "echo"},
          {"b", "", "echo"},
          {"\x15", ""},
          {"echo " + std::string(30, 'c') + wide, wide + " end", "echo"},
          {"\x15", ""},
          {"echo " + std::string(31, 'c'), "", "echo"},
          {wide, "tail", "echo"},
          {kill_line + "echo emo", "ji " + ellipsis, "echo"},
          {"ji", " " + ellipsis, "echo"},
          {" ", "", "echo"},
          {kill_line + "echo ca", "f" + ellipsis, "echo"},
          {"f", "", "echo"}}},
        {"CommandWordsInColour",
         24,
         80,
         {{"zzqq x", "", "", "zzqq"},
          {"\x15"
           "echo a | zzqq b",
           "", "echo", "zzqq"},
          {"\x15"
           ">out zzqq | lsx",
           "", "", "zzqq"},
          {"\x15"
           "'ec'ho | \"$NONE\" |  lsx",
           "", "'ec'ho", "\"$NONE\""}}},
        {"NothingLeftBehind",
         24,
         80,
         {{"e", "cho hello world"},
          {"\t", "", "", "", 0, nullptr, true},
          {"\t", "", "", "", 0, nullptr, true},
          {"\x15"
           "echo h",
           "ello world", "echo"},
          {"\r", "", "", "", 0, nullptr, true},
          {up, "", "echo"},
          {up, "", "echo"},
          {"\x0f", "", "echo", "", 0, nullptr, true},
          {"\x15"
           "ls",
           "x -l /"},
          {"\x03", ""}}},
        {"Resize",
         24,
         80,
         {{"echo h", "ello world", "echo"},
          {"", "ello world", "echo", "", 40},
          {"e", "llo world", "echo"},
          {"", "llo world", "echo", "", 80}}},
        {"LineTallerThanTheScreen",
         4,
         20,
         {{"e", "cho hello world"}, {"cho " + std::string(90, 'a'), ""}}},
        {"Search",
         24,
         80,
         {{"\x12", ""}, {"e", ""}, {"c", ""}, {"\x07", ""}, {"e", "cho hello world"}}},
        {"NoColorKeepsTheSuggestionFaint",
         24,
         80,
         {{"e", "cho hello world"}, {"cho h", "ello world"}, {kill_line + "zzqq", ""}},
         "",
         {},
         {"NO_COLOR=1"}},
        {"ColoursOfTheUsersOwn",
         24,
         80,
         {{"echo h", "ello world", "", "echo"}, {kill_line + "zzqq x", "", "zzqq"}},
         "",
         {},
         {"NO_COLOR=1", "TANSY_COLORS=builtin=31:error=1"}},
        {"SuggestionsOff", 24, 80, {{"echo h", "", "echo"}}, "", {}, {"TANSY_SUGGEST=No"}},
        {"UnknownTerminal", 24, 80, {{"echo h", ""}, {" zzqq", ""}}, "", {"TERM=nosuchterm"}},
        {"DumbTerminal", 24, 80, {{"echo h", ""}, {" zzqq", ""}}, "", {"TERM=dumb"}},
        {"ProgramsComeAndGoWhileTheLineIsTyped",
         24,
         80,
         {{"zzqq x", "", "", "zzqq"},
          {" ", "", "", "", 0, nullptr, false, false, "zzqq"},
          {"y", "", "", "zzqq", 0, nullptr, false, false, nullptr, "zzqq"}}},
        {"KeysOfTheUsersInputrc",
         24,
         80,
         {{"echo h", "ello world", "echo"},
          {right, "", "echo"},
          {"\x05", "", "echo"},
          {"\x0b"
           "echo h",
           "ello world", "echo"},
          {"\x14", "", "echo", "", 0, "ello world"},
          {kill_line + "e", "cho hello world"},
          {"\x1bz", ""},
          {"c", ""},
          {"\x1bz", ""},
          {"h", "o hello world"},
          {"o h", "ello world", "echo"},
          {"\x1bx", "", "echo", "", 0, nullptr, true},
          {kill_line + "echo h", "", "echo"}},
         "\"\\e[C\": backward-char\n\"\\C-e\": beginning-of-line\n"
         "\"\\C-t\": tansy-accept-suggestion\n\"\\ez\": tansy-toggle-suggestions\n"
         "\"\\ex\": tansy-forget-suggestion\n"},
        {"ViMode",
         24,
         80,
         {{"echo h", "ello world", "echo"},
          {"\x1b", "", "echo"},
          {"A", "", "echo"},
          {"e", "llo world", "echo"},
          {"\x1b", "", "echo"},
          {"$", "", "echo"},
          {"a", "", "echo"},
          {"l", "lo world", "echo"},
          {right, "", "echo", "", 0, "lo world"}},
         "set editing-mode vi\nset keyseq-timeout 1\n"},
        {"CtrlZThenContinued",
         24,
         80,
         {{"echo h", "ello world", "echo"},
          {"\x1a", "", "", "", 0, nullptr, true},
          {"", "", "", "", 0, nullptr, true, true},
          {"e", ""},
          {"\r", "", "", "", 0, nullptr, true},
          {"echo h", "e", "echo"}}},
        {"QuitKey",
         24,
         80,
         {{"echo h", "ello world", "echo"}, {"\x1c", "", "", "", 0, nullptr, true}}},
        {"EllipsisOutsideUtf8",
         24,
         40,
         {{"echo a", std::string(27, 'a') + "...", "echo"}},
         "",
         {"LC_ALL=C"}},
        {"PastedText",
         24,
         80,
         {{"\x1b[200~echo h\x1b[201~", "", "echo"},
          // A line holding a newline is not laid out as it stands: nothing is drawn.
          {kill_line + "\x1b[200~echo a\necho h\x1b[201~", ""},
          {"\r", "", "", "", 0, nullptr, true},
          {"echo h", "ello world", "echo"}}},
        {"HereDocument",
         24,
         80,
         {{"lsx <<E", "", "", "", 0, nullptr, true},
          {"\r", "", "", "", 0, nullptr, true},
          {"echo h", ""},
          {"\r", "", "", "", 0, nullptr, true},
          {"E", ""},
          {"\r", "", "", "", 0, nullptr, true},
          {"echo h", "ello world", "echo"}}},
        // Without bracketed paste a paste comes as typed keys, all waiting at once.
        // A lookup that takes longer than the shell allows a key (a dead network file
        // system) ends the decorations for the session: no red, no bold, no suggestion.
        {"SlowLookupsEndTheDecorations",
         24,
         80,
         {{"zzqq x", ""}, {kill_line + "echo h", ""}, {kill_line + "lsx -", ""}},
         "",
         {},
         {},
         true},
        {"UnmarkedPaste",
         24,
         80,
         {{"echo a\recho hel", "lo world", "echo", "", 0, nullptr, true}},
         "set enable-bracketed-paste off\n"},
    };
}

// Named by its name in the test's listing.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class ScreenOracle : public testing::TestWithParam<Case> {};

// The text of the cells that have the attribute, in reading order.
template <class Has>
std::string cells_with(const Screen &s, Has has) {
    std::string out;
    for (int r = 0; r < s.rows(); r++)
        for (int c = 0; c < s.cols(); c++)
            if (has(s.at(r, c)) && !s.at(r, c).right_half)
                out += s.at(r, c).ch;
    return out;
}

TEST_P(ScreenOracle, DecoratedScreenIsPlainReadlinesWithTheExpectedCells) {
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    const Case &tc = GetParam();
    Sandbox s;
    ASSERT_EQ(mkdir(s.path("bin").c_str(), 0755), 0);
    s.write("bin/lsx", "#!/bin/sh\n", 0755);
    std::string lines;
    for (const std::string &l : history)
        lines += l + "\n";
    s.write("hist", lines, 0600);
    s.write("hist2", lines, 0600);
    s.write("inputrc", tc.inputrc);
    Options o;
    o.cwd = "/";
    o.env = {"PATH=" + s.path("bin"), "HOME=" + s.dir(), "LC_ALL=C.UTF-8",
             "INPUTRC=" + s.path("inputrc"), "TERM=xterm-256color"};
    for (const std::string &e : tc.env) {
        std::string key = e.substr(0, e.find('=') + 1);
        bool replaced = false;
        for (std::string &have : o.env)
            if (have.starts_with(key)) {
                have = e;
                replaced = true;
            }
        if (!replaced)
            o.env.push_back(e);
    }
    // Each shell appends to a history file of its own.
    Options plain = o;
    o.env.push_back("TANSY_HISTFILE=" + s.path("hist"));
    o.env.insert(o.env.end(), tc.decorated_env.begin(), tc.decorated_env.end());
    if (tc.slow_lookups) {
        if (std::string(SLOW_ACCESS_NAME).empty())
            GTEST_SKIP() << "no library can be preloaded into this build of the shell";
        // The loader splits LD_PRELOAD at blanks, which the build's path may hold: the hook
        // goes by its file name, found through LD_LIBRARY_PATH.
        o.env.push_back(std::string("LD_LIBRARY_PATH=") + SLOW_ACCESS_DIR);
        o.env.push_back(std::string("LD_PRELOAD=") + SLOW_ACCESS_NAME);
    }
    plain.env.push_back("TANSY_HISTFILE=" + s.path("hist2"));
    plain.env.push_back("TANSY_SUGGEST=off");
    plain.env.push_back("TANSY_COLORS=");
    KeyByKey decorated(s, o, tc.rows, tc.cols);
    KeyByKey reference(s, plain, tc.rows, tc.cols);
    Screen ds(tc.rows, tc.cols), rs(tc.rows, tc.cols);
    ds.feed(decorated.started());
    rs.feed(reference.started());
    int n = 0;
    for (const Step &step : tc.steps) {
        n++;
        if (step.resize_cols > 0) {
            ds.resize(tc.rows, step.resize_cols);
            rs.resize(tc.rows, step.resize_cols);
            ds.feed(decorated.resize(tc.rows, step.resize_cols));
            rs.feed(reference.resize(tc.rows, step.resize_cols));
        }
        if (step.resume) {
            ds.feed(decorated.resume());
            rs.feed(reference.resume());
        }
        if (step.install != nullptr)
            s.write(std::string("bin/") + step.install, "#!/bin/sh\n", 0755);
        if (step.remove != nullptr)
            std::remove(s.path(std::string("bin/") + step.remove).c_str());
        long before = decorated.writes();
        if (!step.keys.empty()) {
            ds.feed(decorated.type(step.keys));
            rs.feed(reference.type(step.plain_keys ? step.plain_keys : step.keys));
        }
        long writes = decorated.writes() - before;
        std::string where = std::string(tc.name) + " step " + std::to_string(n);
        // The suggestion's cells: from the cursor on, on its row.
        int r = ds.row();
        int c = ds.col();
        ASSERT_EQ(r, rs.row()) << where << "\n" << ds.text() << "plain:\n" << rs.text();
        ASSERT_EQ(c, rs.col()) << where << "\n" << ds.text() << "plain:\n" << rs.text();
        std::string faint;
        int end = c;
        while (end < ds.cols() && ds.at(r, end).faint)
            faint += ds.at(r, end++).ch;
        EXPECT_EQ(faint, step.suggestion) << where << "\n" << ds.text() << "plain:\n" << rs.text();
        EXPECT_LT(end, ds.cols()) << where << ": the last column was written";
        for (int k = c; k < end; k++)
            EXPECT_EQ(rs.at(r, k).ch, " ") << where << ": the suggestion covers text";
        // Everywhere else the text is plain readline's.
        std::string dtext, rtext;
        for (int row = 0; row < ds.rows(); row++)
            for (int col = 0; col < ds.cols(); col++) {
                bool in_suggestion = row == r && col >= c && col < end;
                dtext += in_suggestion ? " " : ds.at(row, col).ch;
                rtext += rs.at(row, col).ch;
            }
        EXPECT_EQ(dtext, rtext) << where << "\ndecorated:\n"
                                << ds.text() << "plain:\n"
                                << rs.text();
        EXPECT_EQ(cells_with(ds, [](const Screen::Cell &x) { return x.faint; }), step.suggestion)
            << where;
        EXPECT_EQ(cells_with(ds, [](const Screen::Cell &x) { return x.bold; }), step.bold) << where;
        EXPECT_EQ(cells_with(ds, [](const Screen::Cell &x) { return x.fg == 1; }), step.red)
            << where;
        if (step.keys.size() == 1 && !step.writes_more && !decorated.ended()) {
            EXPECT_LE(writes, 1) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Suggestions, ScreenOracle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
