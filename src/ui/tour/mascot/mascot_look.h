#pragma once
// The mascot's looks and the names the tour gives its moods and entrances.

namespace cv::ui {

// The mood, in this order; coach steps, tutorial beats and scenes name it.
enum class MascotState { idle, talking, happy, thinking, celebrating, sad };
// The idle motion laid over every mood.
enum class MascotMotion { calm, bouncy, floaty };
// The body's look: `gem` draws a faceted body, the others a soft blob.
enum class ZemiFlavor { signature, aurora, gem };
// One eye family; the eyes follow mood and variant.
enum class ZemiEye { twin };
// The only talking style and the only kind of mood change there is.
enum class MascotTalkStyle { chatter };
enum class MascotTransition { morph };
// How the mascot first appears on the onboarding screen, in index order.
enum class MascotEntrance { coalesce, rise, portal };

// The look of a mascot that names none.
struct TuliLook {
    static constexpr MascotMotion motion = MascotMotion::calm;
    static constexpr ZemiEye eye = ZemiEye::twin;
    static constexpr ZemiFlavor flavor = ZemiFlavor::signature;
};

} // namespace cv::ui
