// A stand-in for the assistant program `claude` in the editor's tests; the real one never runs.
// It replays the scenario file named by EDITOR_TEST_CLAUDE_SCENARIO, one command a line (blank
// lines and lines beginning "#" are skipped), and writes what it was started with to the JSON
// file named by EDITOR_TEST_CLAUDE_RECORD (rewritten whole whenever something is added):
//
//     {"args": [...], "cwd": "...", "pid": 1, "pgid": 1, "stdin": "...", "settings": "...",
//      "hooks": [{"input": "...", "out": "...", "status": 0}], "grandchild": 2}
//
// Commands (ESCAPED texts decode \n, \r, \t, \\ and \xHH):
//     noread               as the first command: standard input is left unread
//     out TEXT             TEXT and a line feed on standard output
//     raw ESCAPED          the bytes on standard output, nothing added
//     err TEXT             TEXT and a line feed on standard error
//     errfill N C          N bytes C on standard error
//     session ID           a stream-json init line carrying the session id
//     write PATH ESCAPED   writes a file directly, as a shell command would (folders made)
//     delete PATH          removes a file
//     edit TOOL PATH ESCAPED
//                          a file tool call as the assistant makes it: the PreToolUse hook of the
//                          --settings file is asked first; the file is written only when it
//                          allows; a tool_use line and a tool_result line are printed. A PATH
//                          beginning "@settings" or "@hook" starts at the turn's settings file
//                          or its hook script
//     sleep MS             waits
//     hang                 starts a grandchild that sleeps (recorded), then sleeps itself
//     crash                ends by SIGABRT
//     exit N               ends with status N (the end of the scenario ends with 0)
//     cat PATH             the file's bytes on standard output (nothing when it is missing)
//     noecho               the terminal on standard input stops echoing what is typed
//     login CODE           the subscription login on a terminal: records whether standard input
//                          is one and the controlling one, prints a sign-in address and a
//                          prompt, reads one line; a line other than CODE is refused on
//                          standard output (quoting it and a key) with status 1
//     translate PREFIX     PREFIX and the text after "Englischer Text: " in the prompt read
//     exit-if TEXT N       ends with status N when the prompt read holds TEXT
//
// A line "when ARGS" makes the lines after it, up to the next "when", apply only to a run whose
// arguments joined by blanks are ARGS ("when *": to every run again); so one scenario serves
// the status, login and logout runs of one test. With EDITOR_TEST_CLAUDE_LOG set, every run
// also appends its record as it stood after standard input was read, one JSON line per run, and
// "hang" appends it once more with the grandchild.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/json/tree.hpp"

namespace {

namespace fs = std::filesystem;
using platform_json::json_object;
using platform_json::TextValue;

TextValue record = TextValue::of_map();

std::string dump(const TextValue& value) {
    return platform_json::json_text(value, platform_json::JsonStyle::Compact,
                                    platform_json::KeyOrder::Sorted);
}

TextValue text(std::string t) {
    return TextValue::of_text(std::move(t));
}

// Replaces the member, or adds it.
void set(TextValue& object, const std::string& key, TextValue value) {
    if (TextValue* existing = platform_json::member(object, key)) {
        *existing = std::move(value);
        return;
    }
    object.add_entry(text(key), std::move(value));
}

void save_record() {
    const char* file = std::getenv("EDITOR_TEST_CLAUDE_RECORD");
    if (!file) return;
    const std::string temp = std::string(file) + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << dump(record);
    }
    std::rename(temp.c_str(), file);
}

std::string decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The first word of `rest`, and `rest` moved past it and one blank.
std::string word(std::string_view& rest) {
    std::size_t space = rest.find(' ');
    std::string w(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    return w;
}

void put(FILE* stream, std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string argument_after(const std::vector<std::string>& args, std::string_view flag) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag) return args[i + 1];
    return {};
}

// Runs the hook command named by the settings file with `input` on its standard input.
TextValue run_hook(const std::string& command, const std::string& input) {
    char in_name[] = "/tmp/test-claude-hook-XXXXXX";
    int in_fd = ::mkstemp(in_name);
    (void)::write(in_fd, input.data(), input.size());
    ::lseek(in_fd, 0, SEEK_SET);
    int out[2];
    (void)::pipe(out);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_fd, 0);
        ::dup2(out[1], 1);
        ::execl(command.c_str(), command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in_fd);
    ::unlink(in_name);
    std::string said = read_all(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return json_object({{"input", text(input)},
                        {"out", text(said)},
                        {"status", TextValue::of_signed(WIFEXITED(status) ? WEXITSTATUS(status) : -1)}});
}

void write_file(const std::string& path, const std::string& content) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

struct Run {
    std::vector<std::string> args;
    std::string prompt;  // standard input, when it was read
};

using Command = std::function<void(Run&, std::string_view)>;

void edit(Run& run, std::string_view rest) {
    const std::string tool = word(rest);
    std::string path = word(rest);
    const std::string settings_path = argument_after(run.args, "--settings");
    if (path.starts_with("@settings")) path = settings_path + path.substr(9);
    if (path.starts_with("@hook"))
        path = (fs::path(settings_path).parent_path() / "deny-hook.sh").string() + path.substr(5);
    const std::string content = decode(rest);
    const std::string key = tool == "NotebookEdit" ? "notebook_path" : "file_path";
    const TextValue input = json_object({{key, text(path)}, {"content", text(content)}});
    bool allowed = true;
    std::string reason;
    std::ifstream settings_file(settings_path);
    std::stringstream settings;
    settings << settings_file.rdbuf();
    if (auto parsed = platform_json::parse_tree(settings.str())) {
        const TextValue* pre = platform_json::member(*platform_json::member(*parsed, "hooks"), "PreToolUse");
        const TextValue* hooks = platform_json::member(pre->items().at(0), "hooks");
        const std::string command = platform_json::member(hooks->items().at(0), "command")->text();
        TextValue ran = run_hook(command, dump(json_object({{"hook_event_name", text("PreToolUse")},
                                                            {"tool_name", text(tool)},
                                                            {"tool_input", input}})));
        platform_json::member(record, "hooks")->push(ran);
        save_record();
        const std::string said = platform_json::member(ran, "out")->text();
        allowed = platform_json::member(ran, "status")->signed_value() == 0 &&
                  said.find(R"("permissionDecision":"allow")") != std::string::npos;
        if (!allowed) reason = said;
    }
    const TextValue call = json_object({{"type", text("tool_use")},
                                        {"id", text("toolu_1")},
                                        {"name", text(tool)},
                                        {"input", json_object({{key, text(path)}})}});
    const TextValue use = json_object(
        {{"type", text("assistant")}, {"message", json_object({{"content", TextValue::of_seq({call})}})}});
    put(stdout, dump(use) + "\n");
    if (allowed) write_file(path, content);
    const TextValue outcome = json_object({{"type", text("tool_result")},
                                           {"tool_use_id", text("toolu_1")},
                                           {"is_error", TextValue::of_bool(!allowed)},
                                           {"content", text(allowed ? "written" : reason)}});
    const TextValue result = json_object(
        {{"type", text("user")}, {"message", json_object({{"content", TextValue::of_seq({outcome})}})}});
    put(stdout, dump(result) + "\n");
}

void login(Run&, std::string_view rest) {
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    set(record, "terminal", TextValue::of_bool(::isatty(0) == 1));
    set(record, "controlling_terminal", TextValue::of_bool(tty >= 0));
    set(record, "sid", TextValue::of_signed(::getsid(0)));
    if (tty >= 0) ::close(tty);
    save_record();
    put(stdout,
        "Opening browser to sign in...\r\nBrowser didn't open? Use the url below to sign in:\r\n\r\n"
        "https://claude.ai/oauth/authorize?code=true&client_id=test&state=st4te\r\n\r\nPaste code here if "
        "prompted > ");
    std::string line;
    char c;
    while (::read(0, &c, 1) == 1 && c != '\n') line += c;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != rest) {
        put(stdout, "\r\nOAuth error: invalid code " + line + " (key sk-ant-api03-LEAKED)\r\n");
        std::exit(1);
    }
}

void log_record() {
    if (const char* log = std::getenv("EDITOR_TEST_CLAUDE_LOG"))
        std::ofstream(log, std::ios::binary | std::ios::app) << dump(record) << "\n";
}

[[noreturn]] void hang() {
    pid_t child = ::fork();
    if (child == 0) {
        ::sleep(300);
        ::_exit(0);
    }
    set(record, "grandchild", TextValue::of_signed(child));
    save_record();
    log_record();  // a later run may replace the record
    ::sleep(300);
    std::exit(0);
}

const std::map<std::string, Command, std::less<>> COMMANDS{
    {"out", [](Run&, std::string_view rest) { put(stdout, std::string(rest) + "\n"); }},
    {"raw", [](Run&, std::string_view rest) { put(stdout, decode(rest)); }},
    {"err", [](Run&, std::string_view rest) { put(stderr, std::string(rest) + "\n"); }},
    {"errfill",
     [](Run&, std::string_view rest) {
         std::size_t n = std::stoul(word(rest));
         put(stderr, std::string(n, rest.empty() ? 'e' : rest.front()));
     }},
    {"session",
     [](Run&, std::string_view rest) {
         put(stdout, dump(json_object({{"type", text("system")},
                                       {"subtype", text("init")},
                                       {"session_id", text(std::string(rest))}})) +
                         "\n");
     }},
    {"write",
     [](Run&, std::string_view rest) {
         std::string path = word(rest);
         write_file(path, decode(rest));
     }},
    {"delete",
     [](Run&, std::string_view rest) {
         std::error_code ec;
         fs::remove(fs::path(std::string(rest)), ec);
     }},
    {"edit", edit},
    {"sleep",
     [](Run&, std::string_view rest) {
         std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(std::string(rest))));
     }},
    {"hang", [](Run&, std::string_view) { hang(); }},
    {"crash", [](Run&, std::string_view) { std::abort(); }},
    {"exit", [](Run&, std::string_view rest) { std::exit(std::stoi(std::string(rest))); }},
    {"cat",
     [](Run&, std::string_view rest) {
         std::ifstream in(std::string(rest), std::ios::binary);
         std::stringstream text;
         text << in.rdbuf();
         put(stdout, text.str());
     }},
    {"noecho",
     [](Run&, std::string_view) {
         termios t{};
         if (::tcgetattr(0, &t) != 0) return;
         t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
         ::tcsetattr(0, TCSANOW, &t);
     }},
    {"login", login},
    {"translate",
     [](Run& run, std::string_view rest) {
         constexpr std::string_view MARK = "Englischer Text: ";
         std::size_t at = run.prompt.find(MARK);
         std::string text = at == std::string::npos ? std::string() : run.prompt.substr(at + MARK.size());
         text = text.substr(0, text.find("\n\n"));
         put(stdout, std::string(rest) + text + "\n");
     }},
    {"exit-if",
     [](Run& run, std::string_view rest) {
         std::size_t space = rest.rfind(' ');
         if (run.prompt.find(rest.substr(0, space)) != std::string::npos)
             std::exit(std::stoi(std::string(rest.substr(space + 1))));
     }},
};

}  // namespace

int main(int argc, char** argv) {
    Run run;
    for (int i = 1; i < argc; ++i) run.args.emplace_back(argv[i]);
    std::string joined;
    for (const auto& a : run.args) joined += (joined.empty() ? "" : " ") + a;
    std::vector<std::string> lines;
    if (const char* scenario = std::getenv("EDITOR_TEST_CLAUDE_SCENARIO")) {
        std::ifstream in(scenario, std::ios::binary);
        bool applies = true;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.front() == '#') continue;
            if (line == "when *") {
                applies = true;
            } else if (line.rfind("when ", 0) == 0) {
                applies = line.substr(5) == joined;
            } else if (applies) {
                lines.push_back(line);
            }
        }
    }

    TextValue args = TextValue::of_seq();
    for (const std::string& a : run.args) args.push(text(a));
    set(record, "args", std::move(args));
    set(record, "cwd", text(fs::current_path().string()));
    set(record, "pid", TextValue::of_signed(::getpid()));
    set(record, "pgid", TextValue::of_signed(::getpgrp()));
    set(record, "hooks", TextValue::of_seq());
    std::ifstream settings(argument_after(run.args, "--settings"), std::ios::binary);
    std::stringstream text;
    text << settings.rdbuf();
    set(record, "settings", TextValue::of_text(text.str()));
    if (lines.empty() || lines.front() != "noread") {
        run.prompt = read_all(0);
        set(record, "stdin", TextValue::of_text(run.prompt));
    } else {
        lines.erase(lines.begin());
    }
    save_record();
    log_record();

    for (const std::string& line : lines) {
        std::string_view rest = line;
        const std::string name = word(rest);
        auto command = COMMANDS.find(name);
        if (command == COMMANDS.end()) {
            std::fprintf(stderr, "test claude: unknown scenario command %s\n", name.c_str());
            return 99;
        }
        command->second(run, rest);
    }
    return 0;
}
