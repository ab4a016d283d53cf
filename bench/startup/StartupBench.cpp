// The tool's start-up as a person waits for it: from starting `tendrak` to
// the main window listing the products the package services (the
// inspection and the search done), on the demo's sample machine, headless,
// with the logo shown for 0 ms. The way out (the exit question, the exit
// routine) is not timed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The demo machine as the demo lays it out, with its package on two
// diskettes, and the logo's time 0.
class SampleMachine {
  public:
    SampleMachine() {
        std::string folder = (fs::temp_directory_path() / "tendrak-bench-XXXXXX").string();
        root_ = mkdtemp(folder.data());
        std::string layOut = std::string(TENDRAK_LAY_OUT_DEMO) + " " + TENDRAK_BIN_FOLDER + " " +
                             root_ + " >/dev/null";
        if (std::system(layOut.c_str()) != 0)
            throw std::runtime_error("the demo machine could not be laid out");
        std::string description = ReadFile(Description());
        description = std::regex_replace(description, std::regex("LogoDisplayTime = [0-9]+"),
                                         "LogoDisplayTime = 0");
        WriteFile(Description(), description);
        WriteFile(Script(), "expect #1 \"Quarix Network Tools\"\n"
                            "menu #1 103\nwait #304\npress #304 \"OK\"\n");
    }
    ~SampleMachine() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string Description() const { return root_ + "/machine.toml"; }
    std::string Script() const { return root_ + "/script.txt"; }
    std::string Transcript() const { return root_ + "/transcript.txt"; }

  private:
    std::string root_;
};

pid_t StartTool(const SampleMachine& machine) {
    std::remove(machine.Transcript().c_str());
    pid_t child = fork();
    if (child == 0) {
        setenv("QRX_MACHINE", machine.Description().c_str(), 1);
        setenv("QRX_DISPLAY", "headless", 1);
        setenv("QRX_SCRIPT", machine.Script().c_str(), 1);
        setenv("QRX_TRANSCRIPT", machine.Transcript().c_str(), 1);
        execl(TENDRAK_PROGRAM, TENDRAK_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Ready once the script has gone on to its second step: the first waited
// until the product list showed the last product.
bool Ready(const SampleMachine& machine) {
    return ReadFile(machine.Transcript()).find("step 2:") != std::string::npos;
}

void BM_StartUpToTheMainWindowReady(benchmark::State& state) {
    SampleMachine machine;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t child = StartTool(machine);
        int status = 0;
        bool ended = false;
        while (!Ready(machine)) {
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        auto ready = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ready - start).count());
        if (!ended)
            waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the tool did not reach its main window and end normally");
            break;
        }
    }
}
BENCHMARK(BM_StartUpToTheMainWindowReady)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
