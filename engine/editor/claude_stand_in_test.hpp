#pragma once
// The stand-in assistant program for one test: the scenario it replays and the record of how it
// was started (see test_claude_main.cpp for the scenario commands); and a sink that catches the
// events a turn writes.
//
//     TempDir work("claude");
//     testing::StandInClaude claude(work.path(), "session abc\nout {\"type\":\"result\"}\nexit 3\n");
//     ... run a turn with TEST_CLAUDE as the program ...
//     EXPECT_EQ(claude.record()["args"][0], "--print");

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_paths.hpp"
#include "engine/test_support/scoped_env.hpp"

namespace engine_editor::testing {

inline const std::filesystem::path TEST_CLAUDE = TEST_CLAUDE_PROGRAM;

class StandInClaude {
public:
    // The scenario and the record live in `dir`, which should lie outside the project.
    StandInClaude(const std::filesystem::path& dir, std::string_view scenario)
        : scenario_path_(dir / "scenario.txt"),
          record_path_(dir / "record.json"),
          scenario_env_("EDITOR_TEST_CLAUDE_SCENARIO", write(scenario_path_, scenario).c_str()),
          record_env_("EDITOR_TEST_CLAUDE_RECORD", record_path_.c_str()) {}

    bool started() const { return std::filesystem::exists(record_path_); }
    // What the stand-in recorded; null when it never started.
    nlohmann::json record() const {
        std::ifstream in(record_path_, std::ios::binary);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        return nlohmann::json::parse(text.str(), nullptr, false);
    }

private:
    static const std::filesystem::path& write(const std::filesystem::path& path, std::string_view text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    std::filesystem::path scenario_path_;
    std::filesystem::path record_path_;
    engine_test_support::ScopedEnv scenario_env_;
    engine_test_support::ScopedEnv record_env_;
};

// A file that takes the place of a turn's stream.
class EventSink {
public:
    EventSink() : file_(std::tmpfile()) {}
    ~EventSink() { std::fclose(file_); }
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    int fd() const { return ::fileno(file_); }
    std::string text() const {
        std::string all;
        char buffer[4096];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(fd(), buffer, sizeof buffer, at)) > 0; at += n)
            all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    std::vector<nlohmann::json> events() const { return parse_lines(text()); }

    static std::vector<nlohmann::json> parse_lines(std::string_view text) {
        std::vector<nlohmann::json> out;
        while (!text.empty()) {
            std::size_t nl = text.find('\n');
            out.push_back(nlohmann::json::parse(text.substr(0, nl), nullptr, false));
            if (nl == std::string_view::npos) break;
            text.remove_prefix(nl + 1);
        }
        return out;
    }

private:
    std::FILE* file_;
};

}  // namespace engine_editor::testing
