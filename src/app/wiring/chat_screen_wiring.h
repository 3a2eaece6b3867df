#pragma once
// What every chat page takes from the running program besides its chat
// services: the bubbles' media (partner media under the media policy,
// pictures through the shared loader, media keys of the encryption service,
// voice playback), the voice recorder and the image picker of the runner's
// plugins.

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/voice_recorder.h"

namespace cv {

class Injector;

ui::ChatBubbleServices chatBubbleServicesFrom(Injector &locator);
std::function<std::unique_ptr<ui::VoiceRecorder>()> voiceRecorderFactory();
std::function<QCoro::Task<std::optional<QString>>()> chatImagePicker();

} // namespace cv
