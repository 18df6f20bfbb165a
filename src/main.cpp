// One run: configuration (from the file beside the program, or the
// variable), argument translation, the docker.exe vector, the run with its
// output (and, with translateText, its standard error) relayed as it comes,
// what was held back, the exit.
#include <utility>

#include "arguments/argument_translation.h"
#include "command/command_line.h"
#include "command/docker_vector.h"
#include "config/config.h"
#include "config/config_file.h"
#include "output/output_relay.h"
#include "run/run_docker.h"
#include "system/fatal.h"
#include "system/file_system.h"
#include "system/system.h"

int main() {
  using namespace tarq;
  const configText source = readConfigText();
  if (!source.ok) fatal("%v", source.message);
  const configResult loaded = loadConfig(source.text, source.fileName);
  if (!loaded.ok) fatal(loaded.format, loaded.argument);
  const std::vector<std::string> arguments = toolArguments(processCommandLine());
  // Only workingFolder "current" makes translation ask the system anything.
  argumentRules rules = argumentRulesFor(loaded.settings);
  if (rules.fromCurrentFolder) rules.currentFolder = currentFolder().value_or("");
  rules.existingPaths = existingPaths(pathsToAsk(arguments, rules));
  std::vector<pathMapping> mappings = makeMappingList(loaded.settings.Root);
  std::vector<std::string> translated = translateArguments(arguments, mappings, rules);
  const std::vector<std::string> vector =
      dockerVector(loaded.settings, mappings, std::move(translated), containerWorkingFolder(rules, mappings).container);
  const textStreams text = loaded.settings.TranslateText;
  relayedStream output{standardOutput(), {}};
  startOutputRelay(output.relay, mappings, text.standardOutput ? outputRule::documentOrText : outputRule::document);
  // Without "stderr", docker.exe writes the proxy's own standard error.
  relayedStream error{standardError(), {}};
  if (text.standardError) startOutputRelay(error.relay, mappings, outputRule::text);
  const runResult run = runDocker(vector, output, text.standardError ? &error : nullptr);
  writeOutput(output.out, finishOutput(output.relay));
  if (text.standardError) writeOutput(error.out, finishOutput(error.relay));
  if (run.outcome == runOutcome::runFailure) fatal("failed to run docker.exe: %v", run.error);
  // 0 after success. Ends at once: the memory the output took goes with the
  // process, and handing it back first would only cost time.
  exitProcess(run.exitStatus);
}
