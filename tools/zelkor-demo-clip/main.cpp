// zelkor-demo-clip: writes the demo phrase (a few bars of plucked bass, chords and bells,
// synthesized here, 48 kHz stereo, 24-bit WAV) that the demo renders through the presets.
//
//   zelkor-demo-clip OUTPUT.wav
#include <sndfile.h>

#include <iostream>
#include <string>
#include <vector>

#include "audio_files.h"
#include "phrase.h"
#include "render_error.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).empty() || argv[1][0] == '-') {
    std::cerr << "usage: zelkor-demo-clip OUTPUT.wav\n"
                 "Writes the demo phrase as a 48 kHz stereo 24-bit WAV file.\n";
    return 2;
  }
  try {
    // -6 dBFS leaves room for the effects' gain before the unit's clip at full scale.
    const std::vector<float> frames = zelkor_demo::synthesize_phrase(zelkor_demo::kPhraseSampleRate, 0.5);
    zelkor_render::SoundFileWriter writer(argv[1], SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2,
                                          static_cast<int>(zelkor_demo::kPhraseSampleRate));
    writer.write(frames.data(), frames.size() / 2);
    writer.commit();
  } catch (const zelkor_render::RenderError& e) {
    std::cerr << "zelkor-demo-clip: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
