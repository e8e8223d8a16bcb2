// A stand-in for the game program in the launcher's tests: it notes how it was started and, when
// asked for its update report, prints the one the test put into its environment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string args;
    for (int i = 1; i < argc; ++i) args += (i > 1 ? "|" : "") + std::string(argv[i]);
    const char* restarted = std::getenv("LAUNCHER_RESTARTED");
    const char* record = std::getenv("TEST_GAME_RECORD");
    std::ofstream out(record != nullptr ? record : "ran.txt", std::ios::app);
    out << "cwd=" << std::filesystem::current_path().string() << "\n"
        << "restarted=" << (restarted != nullptr ? restarted : "(unset)") << "\n"
        << "args=" << args << "\n";
    out.close();
    if ((argc == 4 || (argc == 5 && std::string_view(argv[4]).starts_with("--from="))) &&
        std::string_view(argv[1]) == "launch" && std::string_view(argv[2]) == "--no-run" &&
        std::string_view(argv[3]) == "--json") {
        if (const char* report = std::getenv("TEST_GAME_REPORT")) std::fputs(report, stdout);
        std::fputs("noise on the error stream\n", stderr);
        const char* status = std::getenv("TEST_GAME_STATUS");
        return status != nullptr ? std::atoi(status) : 0;
    }
    return 0;
}
