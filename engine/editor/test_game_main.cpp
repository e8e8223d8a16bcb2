// A stand-in for the game program in the editor's tests. It answers the pass-through
// subcommands with fixed JSON, and EDITOR_TEST_GAME picks a misbehaviour: "silent" (an error on
// standard error only), "fail-json" (a JSON report and a failure status), "chatty" (megabytes on
// standard error first), "hang" (sleeps, with a child of its own whose pid goes to
// EDITOR_TEST_PIDFILE; "hang <pid> <child>" goes to EDITOR_TEST_RUNLOG), "noread" (ends without reading its
// input), "echo-input" (reports how many input bytes it read).
//
// `shot` draws a small picture (4 x 2 unless the scene says "size:WxH"; its blue is the frame)
// into --out and appends its arguments and standard input to EDITOR_TEST_RUNLOG. Words in the
// scene text make it misbehave: "wait:<file>" (until that file exists), "report-error" and
// "report-error-0" (a JSON failure report, exit 1 or 0), "exit-1" (standard error only),
// "two-json", "no-png", "not-png".
// "szenario <script> --out <dir> --project <root> --json" acts on the script's first word: "frames" writes
// two frames into the folder and reports them (with its arguments and a frame outside the folder), "stderr"
// and "nothing" print no report, "array" prints a report that is no object. "check --catalog - --json" acts
// on the catalog text's first word: "ok" reports it valid with its canonical form (the words after "ok", one
// a line), "error" an error with every member, "bare" an error without members, "odd" one whose members have
// other types, "nocanon" a valid report without canonical text, "garbage" no JSON.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/image.hpp"

namespace {

std::string arg_after(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return {};
}

bool has(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The text after `prefix` up to white space or a quote; empty when the prefix is not there.
std::string directive(const std::string& text, const std::string& prefix) {
    const auto at = text.find(prefix);
    if (at == std::string::npos) return {};
    const auto from = at + prefix.size();
    const auto end = text.find_first_of(" \n\t\")", from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

std::string read_all(std::istream& in) {
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

int shot(int argc, char** argv) {
    std::ifstream scene_file(arg_after(argc, argv, "--scene"), std::ios::binary);
    const std::string scene = read_all(scene_file);
    std::string input;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--catalog") == 0) input = read_all(std::cin);
    if (const char* log = std::getenv("EDITOR_TEST_RUNLOG")) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        for (int i = 1; i < argc; ++i) out << argv[i] << (i + 1 < argc ? " " : "");
        out << " <" << input << ">\n";
    }
    if (const std::string gate = directive(scene, "wait:"); !gate.empty())
        while (!std::filesystem::exists(gate)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (has(scene, "report-error")) {
        std::puts(
            R"({"level":"error","code":"SCENE_INVALID","message":"the scene has no view","file":"s.ron","line":3})");
        return has(scene, "report-error-0") ? 0 : 1;
    }
    if (has(scene, "exit-1")) {
        std::fputs("  the GPU said no\n\n", stderr);
        return 1;
    }
    if (has(scene, "two-json")) std::puts("{\"level\":\"error\"}\n{\"level\":\"error\"}");
    const std::string out = arg_after(argc, argv, "--out");
    if (has(scene, "no-png")) return 0;
    if (has(scene, "not-png")) {
        std::ofstream(out, std::ios::binary) << "not a png";
        return 0;
    }
    std::uint32_t w = 4, h = 2;
    if (const std::string size = directive(scene, "size:"); !size.empty())
        std::sscanf(size.c_str(), "%ux%u", &w, &h);
    const auto frame =
        static_cast<std::uint8_t>(std::strtoull(arg_after(argc, argv, "--frame").c_str(), nullptr, 10));
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 60);
            p[1] = static_cast<std::uint8_t>(y * 100);
            p[2] = frame;
            p[3] = 255;
        }
    if (!engine_core::Rgba8Image::save(engine_core::Rgba8Image(w, h, std::move(pixels)), out)) return 3;
    std::printf("{\"status\":\"ok\",\"written\":\"%s\"}\n", out.c_str());
    return 0;
}

}  // namespace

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
            "{\"frame\":%s,\"why\":[\"entities 12 != erwartet 5\",\"checksum 0x01 != erwartet 0x02\","
            "\"tick 3 != erwartet 4\",7]}]}\n",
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
    if (word == "refused") {
        std::puts(R"({"status":"error","code":"SZENARIO_PARSE_FAILED","message":"3:5: expected `)`",)"
                  R"("file":"refused.ron","line":3})");
        return 1;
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
    if (sub == "shot") return shot(argc, argv);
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
        if (const char* log = std::getenv("EDITOR_TEST_RUNLOG"))
            std::ofstream(log, std::ios::app) << "hang " << getpid() << " " << child << "\n";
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
