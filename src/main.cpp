// One run: configuration, the docker.exe vector, the run with its output
// relayed as it comes, what was held back, the exit.
#include <utility>

#include "launcher/command_line.h"
#include "launcher/config.h"
#include "launcher/docker_vector.h"
#include "launcher/fatal.h"
#include "launcher/output_relay.h"
#include "launcher/run_docker.h"
#include "launcher/system_win32.h"
#include "translate/argument_translation.h"

int main() {
  using namespace tarq;
  const configResult loaded = loadConfig(environmentVariable("TARQ_DOCKER_PROXY_CONFIG").value_or(""));
  if (!loaded.ok) fatal(loaded.format, loaded.argument);
  std::vector<std::string> vector = startDockerVector(loaded.settings);
  std::vector<pathMapping> mappings = makeMappingList(loaded.settings.Root);
  std::vector<std::string> translated = translateArguments(toolArguments(processCommandLine()), mappings, vector);
  finishDockerVector(vector, loaded.settings, std::move(translated));
  outputRelay relay;
  startOutputRelay(relay, mappings);
  outputStream out = standardOutput();
  const runResult run = runDocker(vector, relay, out);
  writeOutput(out, finishOutput(relay));
  if (run.outcome == runOutcome::runFailure) fatal("failed to run docker.exe: %v", run.error);
  // 0 after success. Ends at once: the memory the output took goes with the
  // process, and handing it back first would only cost time.
  exitProcess(run.exitStatus);
}
