// The registry file of a root: loading it, writing one value and reading one
// value, on files of 1, 10 and 50 MB, with the time per MB of file ("s/MB").
//
//   bench_registry [--small] [Google Benchmark flags]
//
// Two shapes of file: many keys of ten values each, and one key holding
// every value (100,000 of them in the 10 MB file). Benchmarks:
//   load          a process reads a value from a file it has not read yet
//   write         sets one value (the process read the file before)
//   write/stale   sets one value after another process changed the file
//   read          reads one value of a file already loaded
//   rewrite       the file read and written back once with no registry
//                 work, the yardstick for a write
//   enum          lists every subkey of a key of 1,000, 10,000 and 30,000
//                 subkeys with RegEnumKeyExA by index 0, 1, 2, ..., with the
//                 time per subkey ("s/key"): flat when a walk is linear
// --small uses files of 64 KB and a key of 100 subkeys, for a quick check
// that the program runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win/registry.h"

namespace {

namespace fs = std::filesystem;

size_t g_unitBytes = 1 << 20;  // one "MB" of the sizes; less for --small

enum class Shape { ManyKeys, OneKey };

// A registry file of about `bytes` bytes, in the form the registry writes,
// and the key and value in its middle that the benchmarks read and write.
struct BenchFile {
    std::string text;
    std::string key;
    std::string value;
};

BenchFile MakeFile(Shape shape, size_t bytes) {
    std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Bench]\r\n";
    char line[160];
    if (shape == Shape::OneKey) {
        text += "\r\n[HKEY_LOCAL_MACHINE\\Software\\Bench\\Big]\r\n";
        // 100 bytes a line: 100,000 values in 10 MB.
        unsigned values = 0;
        for (; text.size() < bytes; ++values) {
            std::snprintf(line, sizeof line, "\"Value%07u\"=\"c:\\\\Program Files\\\\Bench\\\\data\\\\file%07u.dat %040u\"\r\n",
                          values, values, values);
            text += line;
        }
        std::snprintf(line, sizeof line, "value%07u", values / 2);
        return {std::move(text), "Software\\Bench\\Big", line};
    }
    unsigned keys = 0;
    for (unsigned group = 0; text.size() < bytes; ++group) {
        std::snprintf(line, sizeof line, "\r\n[HKEY_LOCAL_MACHINE\\Software\\Bench\\Group%04u]\r\n", group);
        text += line;
        for (unsigned key = 0; key < 100 && text.size() < bytes; ++key) {
            std::snprintf(line, sizeof line, "\r\n[HKEY_LOCAL_MACHINE\\Software\\Bench\\Group%04u\\Key%06u]\r\n",
                          group, group * 100 + key);
            text += line;
            ++keys;
            for (unsigned v = 0; v < 10; ++v) {
                switch (v % 3) {
                    case 0:
                        std::snprintf(line, sizeof line, "\"Name%u\"=\"text of value %u in key %u\"\r\n", v, v, key);
                        break;
                    case 1: std::snprintf(line, sizeof line, "\"Count%u\"=dword:%08x\r\n", v, key * 10 + v); break;
                    default:
                        std::snprintf(line, sizeof line, "\"Bytes%u\"=hex:%02x,00,ff,10,20,30,40,50\r\n", v, v);
                        break;
                }
                text += line;
            }
        }
    }
    const unsigned middle = keys / 2;
    std::snprintf(line, sizeof line, "Software\\Bench\\Group%04u\\Key%06u", middle / 100, middle);
    return {std::move(text), line, "count1"};
}

// Two roots holding the same registry file: switching between them makes
// the process read the other file afresh, as a process that has not read it.
struct Roots {
    fs::path base;
    fs::path root[2];
    size_t fileBytes = 0;
    std::string key;
    std::string value;
};

Roots MakeRoots(Shape shape, size_t bytes) {
    char templ[] = "/tmp/bench_registry.XXXXXX";
    if (::mkdtemp(templ) == nullptr) std::abort();
    Roots r;
    r.base = templ;
    BenchFile file = MakeFile(shape, bytes);
    const std::string& text = file.text;
    r.fileBytes = text.size();
    r.key = file.key;
    r.value = file.value;
    for (int i = 0; i < 2; ++i) {
        r.root[i] = r.base / (i == 0 ? "a" : "b");
        fs::create_directories(r.root[i]);
        std::ofstream(r.root[i] / "registry.reg", std::ios::binary) << text;
    }
    return r;
}

void UseRoot(const Roots& r, int i) { ::setenv("PLATFORM_ROOT", r.root[i].c_str(), 1); }

HKEY OpenKey(const Roots& r) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, r.key.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) std::abort();
    return k;
}

void Report(benchmark::State& state, const Roots& r) {
    const double mb = double(r.fileBytes) / double(1 << 20);
    state.counters["MB"] = mb;
    state.counters["s/MB"] = benchmark::Counter(mb, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(r.fileBytes));
}

void BM_Load(benchmark::State& state, Shape shape, size_t units) {
    Roots r = MakeRoots(shape, units * g_unitBytes);
    int which = 0;
    for (auto _ : state) {
        which ^= 1;
        UseRoot(r, which);
        HKEY k = OpenKey(r);
        BYTE buf[256];
        DWORD size = sizeof buf;
        if (RegQueryValueExA(k, r.value.c_str(), nullptr, nullptr, buf, &size) != ERROR_SUCCESS) std::abort();
        RegCloseKey(k);
    }
    Report(state, r);
    fs::remove_all(r.base);
}

void BM_Write(benchmark::State& state, Shape shape, size_t units, bool stale) {
    Roots r = MakeRoots(shape, units * g_unitBytes);
    UseRoot(r, 0);
    HKEY k[2] = {OpenKey(r), nullptr};
    UseRoot(r, 1);
    k[1] = OpenKey(r);
    DWORD n = 0;
    int which = 1;  // the file read last
    for (auto _ : state) {
        if (stale) which ^= 1;
        UseRoot(r, which);
        ++n;
        if (RegSetValueExA(k[which], r.value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4) !=
            ERROR_SUCCESS)
            std::abort();
    }
    RegCloseKey(k[0]);
    RegCloseKey(k[1]);
    Report(state, r);
    fs::remove_all(r.base);
}

void BM_Read(benchmark::State& state, Shape shape, size_t units) {
    Roots r = MakeRoots(shape, units * g_unitBytes);
    UseRoot(r, 0);
    HKEY k = OpenKey(r);
    for (auto _ : state) {
        BYTE buf[256];
        DWORD size = sizeof buf;
        if (RegQueryValueExA(k, r.value.c_str(), nullptr, nullptr, buf, &size) != ERROR_SUCCESS) std::abort();
        benchmark::DoNotOptimize(buf);
    }
    RegCloseKey(k);
    Report(state, r);
    fs::remove_all(r.base);
}

// Reads the file and writes it back through a temporary file renamed into
// place and flushed to disk, as the registry writes it.
void BM_Rewrite(benchmark::State& state, Shape shape, size_t units) {
    Roots r = MakeRoots(shape, units * g_unitBytes);
    const fs::path file = r.root[0] / "registry.reg";
    const fs::path tmp = r.root[0] / "registry.reg.tmp";
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
            std::abort();
        ::close(fd);
        fs::rename(tmp, file);
    }
    Report(state, r);
    fs::remove_all(r.base);
}

// A walk through the subkeys of a key of `keys` subkeys by index, as a
// caller lists them, until ERROR_NO_MORE_ITEMS.
void BM_Enumerate(benchmark::State& state, unsigned keys) {
    std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Bench\\Wide]\r\n";
    char line[96];
    for (unsigned i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line, "\r\n[HKEY_LOCAL_MACHINE\\Software\\Bench\\Wide\\Sub%06u]\r\n", i);
        text += line;
    }
    char templ[] = "/tmp/bench_registry.XXXXXX";
    if (::mkdtemp(templ) == nullptr) std::abort();
    const fs::path root = templ;
    std::ofstream(root / "registry.reg", std::ios::binary) << text;
    ::setenv("PLATFORM_ROOT", root.c_str(), 1);
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bench\\Wide", 0, KEY_READ, &k) != ERROR_SUCCESS) std::abort();
    for (auto _ : state) {
        DWORD index = 0;
        for (;; ++index) {
            char name[32];
            DWORD size = sizeof name;
            const LONG rc = RegEnumKeyExA(k, index, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) std::abort();
            benchmark::DoNotOptimize(name);
        }
        if (index != keys) std::abort();
    }
    RegCloseKey(k);
    state.counters["keys"] = keys;
    state.counters["s/key"] = benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
    fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    bool small = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else
            args.push_back(argv[i]);
    }
    if (small) g_unitBytes = 64 << 10;
    const std::vector<size_t> sizes = small ? std::vector<size_t>{1} : std::vector<size_t>{1, 10, 50};
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    for (Shape shape : {Shape::ManyKeys, Shape::OneKey}) {
        for (size_t units : sizes) {
            auto name = [&](const char* what) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%s/%s/%zu%s", what, shape == Shape::ManyKeys ? "keys" : "onekey",
                              units, small ? "x64KB" : "MB");
                return std::string(buf);
            };
            benchmark::RegisterBenchmark(name("load").c_str(), BM_Load, shape, units)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(name("write").c_str(), BM_Write, shape, units, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(name("write/stale").c_str(), BM_Write, shape, units, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(name("read").c_str(), BM_Read, shape, units)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(name("rewrite").c_str(), BM_Rewrite, shape, units)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (unsigned keys : small ? std::vector<unsigned>{100} : std::vector<unsigned>{1000, 10000, 30000})
        benchmark::RegisterBenchmark(("enum/" + std::to_string(keys)).c_str(), BM_Enumerate, keys)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
