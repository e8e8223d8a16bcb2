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
//
// More commands (login, translation) go into COMMANDS below.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json record;

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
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
json run_hook(const std::string& command, const std::string& input) {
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
    return {{"input", input}, {"out", said}, {"status", WIFEXITED(status) ? WEXITSTATUS(status) : -1}};
}

void write_file(const std::string& path, const std::string& content) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

struct Run {
    std::vector<std::string> args;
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
    json input = {{key, path}, {"content", content}};
    bool allowed = true;
    std::string reason;
    std::ifstream settings_file(settings_path);
    std::stringstream settings;
    settings << settings_file.rdbuf();
    json parsed = json::parse(settings.str(), nullptr, false);
    if (!parsed.is_discarded()) {
        const std::string command = parsed["hooks"]["PreToolUse"][0]["hooks"][0]["command"];
        json ran = run_hook(
            command, dump({{"hook_event_name", "PreToolUse"}, {"tool_name", tool}, {"tool_input", input}}));
        record["hooks"].push_back(ran);
        save_record();
        const std::string said = ran["out"];
        allowed = ran["status"] == 0 && said.find(R"("permissionDecision":"allow")") != std::string::npos;
        if (!allowed) reason = said;
    }
    json use = {
        {"type", "assistant"},
        {"message",
         {{"content",
           json::array(
               {{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", tool}, {"input", {{key, path}}}}})}}}};
    put(stdout, dump(use) + "\n");
    if (allowed) write_file(path, content);
    json result = {{"type", "user"},
                   {"message",
                    {{"content", json::array({{{"type", "tool_result"},
                                               {"tool_use_id", "toolu_1"},
                                               {"is_error", !allowed},
                                               {"content", allowed ? "written" : reason}}})}}}};
    put(stdout, dump(result) + "\n");
}

[[noreturn]] void hang() {
    pid_t child = ::fork();
    if (child == 0) {
        ::sleep(300);
        ::_exit(0);
    }
    record["grandchild"] = child;
    save_record();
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
         put(stdout,
             dump({{"type", "system"}, {"subtype", "init"}, {"session_id", std::string(rest)}}) + "\n");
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
};

}  // namespace

int main(int argc, char** argv) {
    Run run;
    for (int i = 1; i < argc; ++i) run.args.emplace_back(argv[i]);
    std::vector<std::string> lines;
    if (const char* scenario = std::getenv("EDITOR_TEST_CLAUDE_SCENARIO")) {
        std::ifstream in(scenario, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line.front() != '#') lines.push_back(line);
    }

    record["args"] = run.args;
    record["cwd"] = fs::current_path().string();
    record["pid"] = ::getpid();
    record["pgid"] = ::getpgrp();
    record["hooks"] = json::array();
    std::ifstream settings(argument_after(run.args, "--settings"), std::ios::binary);
    std::stringstream text;
    text << settings.rdbuf();
    record["settings"] = text.str();
    if (lines.empty() || lines.front() != "noread") {
        record["stdin"] = read_all(0);
    } else {
        lines.erase(lines.begin());
    }
    save_record();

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
