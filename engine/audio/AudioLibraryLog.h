#pragma once

#include <functional>
#include <string_view>

namespace qelt {

// What the sound libraries under the audio system print on their own: ALSA's lines while OpenAL
// Soft probes a machine without a sound card, and OpenAL Soft's own log. They are not the
// engine's messages (it reports a missing or failed output itself), so they go to a sink instead
// of stderr. By default the sink drops them; a developer who sets ALSOFT_LOGLEVEL, OpenAL Soft's
// own switch, gets both libraries' lines on stderr as the libraries would print them.
class AudioLibraryLog {
public:
    using Sink = std::function<void(std::string_view line)>;

    // Takes over the libraries' output; once per process, before the first OpenAL call.
    static void install();
    // Replaces where the lines go (an empty sink drops them); safe from any thread.
    static void setSink(Sink sink);
    // Hands one line to the sink; the libraries call it from their own threads too.
    static void write(std::string_view line);
};

}  // namespace qelt
