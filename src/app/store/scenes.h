// The scenes: fixed brightness and warmth presets. Inside the program a
// scene is its SceneId; its name is what the panel shows, the settings file
// holds and a command accepts.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace app {

enum class SceneId { kDay, kReading, kMovie, kNight };

struct Scene {
  SceneId id;
  std::string_view name;
  std::string_view icon;
  double brightness;  // percent
  double warmth;      // percent
};
// In SceneId order.
inline constexpr Scene kScenePresets[] = {
    {SceneId::kDay, "日间", "sun", 80, 0},
    {SceneId::kReading, "阅读", "book", 55, 25},
    {SceneId::kMovie, "观影", "film", 100, 5},
    {SceneId::kNight, "夜间", "moon", 30, 55},
};

namespace detail {
constexpr bool scenesInOrder() {
  for (size_t i = 0; i < std::size(kScenePresets); ++i)
    if (static_cast<size_t>(kScenePresets[i].id) != i) return false;
  return true;
}
}  // namespace detail
static_assert(detail::scenesInOrder(), "sceneOf looks a scene up by its SceneId");

inline constexpr const Scene& sceneOf(SceneId id) { return kScenePresets[static_cast<size_t>(id)]; }

// The scene with that name; none for a name no scene has.
inline std::optional<SceneId> sceneNamed(std::string_view name) {
  for (const Scene& scene : kScenePresets)
    if (scene.name == name) return scene.id;
  return std::nullopt;
}

}  // namespace app
