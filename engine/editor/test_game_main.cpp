// A stand-in for the game program in the editor's tests. It answers the pass-through
// subcommands with fixed JSON, and EDITOR_TEST_GAME picks a misbehaviour: "silent" (an error on
// standard error only), "fail-json" (a JSON report and a failure status), "chatty" (megabytes on
// standard error first), "hang" (sleeps, with a child of its own whose pid goes to
// EDITOR_TEST_PIDFILE), "noread" (ends without reading its input), "echo-input" (reports how
// many input bytes it read).
//
// "szenario <script> --out <dir> --json" acts on the script's first word: "frames" writes two
// frames into the folder and reports them (with its arguments and a frame outside the folder),
// "stderr" and "nothing" print no report, "array" prints a report that is no object.
// "check --catalog - --json" acts on the catalog text's first word: "ok" reports it valid with
// its canonical form (the words after "ok", one a line), "error" an error with every member,
// "bare" an error without members, "odd" one whose members have other types, "nocanon" a valid
// report without canonical text, "garbage" no JSON.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

std::string first_word(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

int szenario(int argc, char** argv) {
    if (argc < 6) return 9;
    const std::string script = argv[2], out = argv[4];
    std::ifstream in(script);
    const std::string word = first_word(std::string(std::istreambuf_iterator<char>(in), {}));
    if (word == "frames") {
        write_file(out + "/step-0.png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
        write_file(out + "/check-0.png", "ab");
        std::string args = "[";
        for (int i = 1; i < argc; ++i) args += (i > 1 ? "," : "") + json_text(argv[i]);
        args += "]";
        std::printf(
            "{\"zeta\":1,\"args\":%s,\"steps\":[{\"tick\":1,\"frame\":%s},{\"tick\":2,\"frame\":null},"
            "{\"tick\":3},{\"tick\":4,\"frame\":%s},7],\"checkpoints\":[{\"frame\":%s,\"ok\":true},"
            "{\"frame\":%s}]}\n",
            args.c_str(), json_text(out + "/step-0.png").c_str(), json_text(out + "/gone.png").c_str(),
            json_text(out + "/check-0.png").c_str(), json_text(script).c_str());
        return 1;
    }
    if (word == "stderr") {
        std::fputs("loading the match\n  checkpoint 2: kaputt  \n\n   \n", stderr);
        return 1;
    }
    if (word == "array") {
        std::fputs("[1,2]", stdout);
        return 0;
    }
    return 1;
}

int check() {
    const std::string text(std::istreambuf_iterator<char>(std::cin), {});
    const std::string word = first_word(text);
    if (word == "ok") {
        std::istringstream in(text);
        std::string canonical, w;
        in >> w;
        while (in >> w) canonical += w + "\n";
        std::printf("{\"status\":\"ok\",\"entries\":[{\"z\":1,\"a\":2}],\"canonical\":%s}\n",
                    json_text(canonical).c_str());
    } else if (word == "error") {
        std::fputs(
            "{\"status\":\"error\",\"code\":\"CATALOG_RANGE\",\"message\":\"cost below 0\","
            "\"file\":\"catalog.ron\",\"line\":7,\"hint\":\"raise it\"}",
            stdout);
    } else if (word == "bare") {
        std::fputs("{\"status\":\"error\"}", stdout);
    } else if (word == "odd") {
        std::fputs("{\"status\":true,\"code\":5,\"message\":null,\"file\":[1],\"line\":\"x\"}", stdout);
    } else if (word == "nocanon") {
        std::fputs("{\"status\":\"ok\",\"canonical\":3}", stdout);
    } else if (word == "garbage") {
        std::fputs("not json {", stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode_env = std::getenv("EDITOR_TEST_GAME");
    const std::string mode = mode_env ? mode_env : "";
    const std::string sub = argc > 1 ? argv[1] : "";
    if (mode == "silent") {
        std::fputs("kaputt: no catalog here\n", stderr);
        return 1;
    }
    if (mode == "fail-json") {
        std::fputs("{\"error\":\"CATALOG_INVALID\"}\n", stdout);
        return 2;
    }
    if (mode == "chatty") {
        std::string line(1023, 'x');
        line += '\n';
        for (int i = 0; i < 4096; ++i) std::fwrite(line.data(), 1, line.size(), stderr);
    }
    if (mode == "hang") {
        pid_t child = fork();
        if (child == 0) {
            sleep(60);
            return 0;
        }
        if (const char* file = std::getenv("EDITOR_TEST_PIDFILE")) {
            FILE* f = std::fopen(file, "w");
            std::fprintf(f, "%d", child);
            std::fclose(f);
        }
        sleep(60);
        return 0;
    }
    if (mode == "noread") {
        std::fputs("{\"ok\":true}\n", stdout);
        return 0;
    }
    if (mode == "echo-input") {
        std::size_t total = 0;
        char buffer[4096];
        ssize_t n;
        while ((n = read(0, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(n);
        std::printf("{\"read\":%zu}\n", total);
        return 0;
    }
    if (sub == "szenario") return szenario(argc, argv);
    if (sub == "check") return check();
    if (sub == "plugin-config") std::fputs("{\"fields\":[],\"status\":\"ok\"}\n", stdout);
    if (sub == "catalog-schema") std::fputs("  {\"z\":1,\"a\":{\"y\":2,\"b\":3}}\n\n", stdout);
    if (sub == "service-manifest") std::fputs("{\"services\":[]}", stdout);
    return 0;
}
