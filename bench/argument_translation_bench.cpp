// Translates 10,000 arguments against mapping lists of 1, 100 and 1,000
// entries and reports the time per argument ("per_argument", in seconds).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arguments/argument_translation.h"

namespace {

constexpr int argumentCount = 10000;

// The root mapping and size - 1 added folders on another drive.
std::vector<tarq::pathMapping> makeMappings(int size) {
  std::vector<tarq::pathMapping> mappings = tarq::makeMappingList("C:\\Users\\me\\docs");
  for (int i = 1; i < size; ++i) {
    mappings.push_back({"D:\\data\\folder" + std::to_string(i), "/tarq-host/" + std::to_string(i)});
  }
  return mappings;
}

// A mix of what callers pass: files in the root, files in the last added
// folder (found only after the whole list), new folders, options, relative
// names and a non-ASCII path.
std::vector<std::string> makeArguments(int mappingCount) {
  const std::string lastFolder = "D:\\data\\folder" + std::to_string(mappingCount - 1);
  std::vector<std::string> arguments;
  arguments.reserve(argumentCount);
  for (int i = 0; arguments.size() < argumentCount; ++i) {
    const std::string n = std::to_string(i);
    arguments.push_back("C:\\Users\\me\\docs\\chapter" + n + "\\notes.md");
    arguments.push_back(lastFolder + "\\report" + n + ".json");
    arguments.push_back("E:\\new\\place" + n + "\\input.txt");
    arguments.push_back("--output=JSON");
    arguments.push_back("relative" + n + ".md");
    arguments.push_back("c:\\users\\ME\\Docs\\Caf\xC3\xA9\\\xE6\x96\x87\xE6\xA1\xA3" + n + ".md");
  }
  arguments.resize(argumentCount);
  return arguments;
}

void reportPerArgument(benchmark::State& state) {
  state.counters["per_argument"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * argumentCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Translates every argument against a fixed mapping list, once per iteration.
void timeTranslations(benchmark::State& state, const std::vector<std::string>& arguments,
                      const std::vector<tarq::pathMapping>& mappings) {
  const auto number = static_cast<std::int64_t>(mappings.size());
  for (auto _ : state) {
    for (const std::string& argument : arguments) {
      tarq::argumentTranslation result = tarq::translateArgument(argument, mappings, number);
      benchmark::DoNotOptimize(result);
    }
  }
  reportPerArgument(state);
}

void translateMixedArguments(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<tarq::pathMapping> mappings = makeMappings(size);
  timeTranslations(state, makeArguments(size), mappings);
}
BENCHMARK(translateMixedArguments)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The worst case: every argument is absolute and inside no entry, so each
// one is compared with the whole list.
void translateUnmatchedArguments(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<tarq::pathMapping> mappings = makeMappings(size);
  std::vector<std::string> arguments;
  arguments.reserve(argumentCount);
  for (int i = 0; i < argumentCount; ++i) arguments.push_back("E:\\new\\place" + std::to_string(i) + "\\in.txt");
  timeTranslations(state, arguments, mappings);
}
BENCHMARK(translateUnmatchedArguments)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The whole argument loop of one run, which grows the list as it goes.
void runArgumentLoop(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::vector<std::string> arguments = makeArguments(size);
  for (auto _ : state) {
    std::vector<tarq::pathMapping> mappings = makeMappings(size);
    std::vector<std::string> tool = tarq::translateArguments(arguments, mappings);
    benchmark::DoNotOptimize(tool);
  }
  reportPerArgument(state);
}
BENCHMARK(runArgumentLoop)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
