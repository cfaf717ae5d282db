// Pointer scripts of --input: any bytes as a script.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<fistwave::InputEvent> events;
    std::string error;
    const bool ok = fistwave::ParseInputScript(fuzzsupport::Text(data, size), events, error);
    fuzzsupport::Require(ok ? error.empty() : events.empty() && !error.empty(),
                         "a script parses whole with no error, or yields nothing and one error");
    // Equal frames pass, so several events may share one frame. The loop starts at 1 because an
    // event is compared with the one before it; a script with a single event has nothing to
    // compare.
    if (ok)
        for (std::size_t i = 1; i < events.size(); ++i)
            fuzzsupport::Require(events[i].frame >= events[i - 1].frame, "frames never go back");
    return 0;
}
