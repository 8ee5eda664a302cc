// Start-up of whole processes on an X display: from exec to the first window mapped, and the
// peak resident memory at that moment. Runs the programs in turn, many times, and prints the
// medians and their ratios to the first program.
//   startup_bench RUNS HOME PROGRAM...        (DISPLAY must name a running server)
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double milliseconds = -1;
  long peak_kb = -1;
};

long PeakResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Waits for a window to be mapped anywhere on the display, at most `seconds`.
bool WaitForMap(Display* display, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    poll(&fd, 1, static_cast<int>(left.count()));
  }
}

Sample RunOnce(Display* display, const std::string& program, const std::string& home) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  std::vector<std::string> env = {"HOME=" + home,
                                  "TMPDIR=" + home,
                                  "PATH=/usr/bin:/bin",
                                  "LANG=C.UTF-8",
                                  std::string("DISPLAY=") + getenv("DISPLAY"),
                                  "GSETTINGS_BACKEND=memory",
                                  "NO_AT_BRIDGE=1"};
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  Sample sample;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return sample;
  if (WaitForMap(display, 10)) {
    sample.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Let the dialog finish drawing before reading the peak.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sample.peak_kb = PeakResidentKilobytes(pid);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  XSelectInput(display, DefaultRootWindow(display), NoEventMask);
  XSync(display, True);
  return sample;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? T{} : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s RUNS HOME PROGRAM...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::string home = argv[2];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  const int programs = argc - 3;
  std::vector<std::vector<double>> times(static_cast<std::size_t>(programs));
  std::vector<std::vector<long>> peaks(static_cast<std::size_t>(programs));
  for (int run = 0; run < runs; ++run) {
    for (int p = 0; p < programs; ++p) {
      const Sample sample = RunOnce(display, argv[3 + p], home);
      if (sample.milliseconds < 0) {
        std::fprintf(stderr, "%s showed no window\n", argv[3 + p]);
        return 1;
      }
      times[static_cast<std::size_t>(p)].push_back(sample.milliseconds);
      peaks[static_cast<std::size_t>(p)].push_back(sample.peak_kb);
    }
  }
  const double base_time = Median(times[0]);
  const long base_peak = Median(peaks[0]);
  std::printf("%-28s %12s %8s %14s %8s\n", "program (median of runs)", "to window ms", "ratio",
              "peak RSS KiB", "ratio");
  for (int p = 0; p < programs; ++p) {
    const double time = Median(times[static_cast<std::size_t>(p)]);
    const long peak = Median(peaks[static_cast<std::size_t>(p)]);
    std::string name = argv[3 + p];
    name = name.substr(name.rfind('/') + 1);
    std::printf("%-28s %12.1f %8.2f %14ld %8.2f\n", name.c_str(), time, time / base_time, peak,
                static_cast<double>(peak) / static_cast<double>(base_peak));
  }
  XCloseDisplay(display);
  return 0;
}
