// One run: configuration (from the file beside the program, or the
// variable), argument translation, the docker.exe vector, the search for
// docker.exe, the run with its output (and, with translateText, its
// standard error) relayed as it comes, what was held back, the exit. With
// TARQ_DOCKER_PROXY_TRACE, each step that shapes the run is traced.
#include <utility>

#include "arguments/argument_translation.h"
#include "command/command_line.h"
#include "command/docker_vector.h"
#include "config/config.h"
#include "config/config_file.h"
#include "output/output_relay.h"
#include "run/program_search.h"
#include "run/run_docker.h"
#include "system/file_system.h"
#include "system/system.h"
#include "trace/trace.h"

int main() {
  using namespace tarq;
  traceLog trace = startTrace();
  const configText source = readConfigText();
  if (!source.ok) fatal(trace, "%v", source.message);
  traceConfigSource(trace, source);
  const configResult loaded = loadConfig(source.text, source.fileName);
  if (!loaded.ok) fatal(trace, loaded.format, loaded.argument);
  const std::vector<std::string> arguments = toolArguments(processCommandLine());
  // Only workingFolder "current" makes translation ask the system anything.
  argumentRules rules = argumentRulesFor(loaded.settings);
  if (rules.fromCurrentFolder) rules.currentFolder = currentFolder().value_or("");
  rules.existingPaths = existingPaths(pathsToAsk(arguments, rules));
  std::vector<pathMapping> mappings = makeMappingList(loaded.settings.Root);
  std::vector<std::string> translated = translateArguments(arguments, mappings, rules);
  const toolWorkingFolder workingFolder = containerWorkingFolder(rules, mappings);
  traceWorkingFolder(trace, workingFolder, rules);
  // The consoles are asked only when a terminal may be wanted.
  const terminalChoice terminal = loaded.settings.Terminal;
  const standardConsoles consoles = terminal == terminalChoice::atConsole ? standardConsoleStreams() : standardConsoles{};
  const std::vector<std::string> vector = dockerVector(loaded.settings, mappings, std::move(translated),
                                                       workingFolder.container, terminalOptions(terminal, consoles));
  const programSearchResult docker = searchDocker();
  if (!docker.ok) fatal(trace, "failed to run docker.exe: %v", docker.error);
  traceDockerFound(trace, docker.path);
  traceCommandLine(trace, vector, arguments.size());
  const textStreams text = loaded.settings.TranslateText;
  relayedStream output{standardOutput(), {}};
  startOutputRelay(output.relay, mappings, text.standardOutput ? outputRule::documentOrText : outputRule::document);
  // Without "stderr", docker.exe writes the proxy's own standard error.
  relayedStream error{standardError(), {}};
  if (text.standardError) startOutputRelay(error.relay, mappings, outputRule::text);
  relayedStream* relayedError = text.standardError ? &error : nullptr;
  const runResult run = runDocker(docker.path, vector, output, relayedError);
  writeOutput(output.out, finishOutput(output.relay));
  if (relayedError != nullptr) writeOutput(error.out, finishOutput(error.relay));
  if (run.outcome == runOutcome::runFailure) fatal(trace, "failed to run docker.exe: %v", run.error);
  traceEnd(trace, run, output, relayedError);
  // 0 after success. Ends at once: the memory the output took goes with the
  // process, and handing it back first would only cost time.
  exitProcess(run.exitStatus);
}
