// One run: configuration, argument translation, the docker.exe vector, the
// run with its output (and, with translateText, its standard error)
// relayed as it comes, what was held back, the exit.
#include <utility>

#include "arguments/argument_translation.h"
#include "command/command_line.h"
#include "command/docker_vector.h"
#include "config/config.h"
#include "output/output_relay.h"
#include "run/run_docker.h"
#include "system/fatal.h"
#include "system/system.h"

int main() {
  using namespace tarq;
  const configResult loaded = loadConfig(environmentVariable("TARQ_DOCKER_PROXY_CONFIG").value_or(""));
  if (!loaded.ok) fatal(loaded.format, loaded.argument);
  std::vector<pathMapping> mappings = makeMappingList(loaded.settings.Root);
  std::vector<std::string> translated = translateArguments(toolArguments(processCommandLine()), mappings);
  const std::vector<std::string> vector = dockerVector(loaded.settings, mappings, std::move(translated));
  const textStreams text = loaded.settings.TranslateText;
  relayedStream output{standardOutput(), {}};
  startOutputRelay(output.relay, mappings, text.standardOutput ? outputRule::documentOrText : outputRule::document);
  relayedStream error{standardError(), {}};
  startOutputRelay(error.relay, mappings, outputRule::text);
  const runResult run = runDocker(vector, output, text.standardError ? &error : nullptr);
  writeOutput(output.out, finishOutput(output.relay));
  writeOutput(error.out, finishOutput(error.relay));
  if (run.outcome == runOutcome::runFailure) fatal("failed to run docker.exe: %v", run.error);
  // 0 after success. Ends at once: the memory the output took goes with the
  // process, and handing it back first would only cost time.
  exitProcess(run.exitStatus);
}
