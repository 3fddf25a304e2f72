// The command-line parser's application type, declared only: the headers of
// the tool's commands name it, and only the sources that build commands
// include the parser library itself (it is heavy to compile and to lint).
#pragma once

namespace CLI {
class App;
}  // namespace CLI
