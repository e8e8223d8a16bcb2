// A stand-in for the game program in the editor's tests. It answers the pass-through
// subcommands with fixed JSON, and EDITOR_TEST_GAME picks a misbehaviour: "silent" (an error on
// standard error only), "fail-json" (a JSON report and a failure status), "chatty" (megabytes on
// standard error first), "hang" (sleeps, with a child of its own whose pid goes to
// EDITOR_TEST_PIDFILE), "noread" (ends without reading its input), "echo-input" (reports how
// many input bytes it read).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    if (sub == "plugin-config") std::fputs("{\"fields\":[],\"status\":\"ok\"}\n", stdout);
    if (sub == "catalog-schema") std::fputs("  {\"z\":1,\"a\":{\"y\":2,\"b\":3}}\n\n", stdout);
    if (sub == "service-manifest") std::fputs("{\"services\":[]}", stdout);
    return 0;
}
