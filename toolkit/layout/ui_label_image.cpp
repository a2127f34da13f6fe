/*
 * Builds a label and an icon under one group and lays them out side by side. The constructor
 * stores the box and creates both elements, then leaves their final places to setText, which
 * measures the new text and moves both. The elements are held through references that can become
 * null when the objects are destroyed, so the methods check them before use.
 */
#include "toolkit/layout/ui_label_image.hpp"

#include <string>

#include "platform/render/text_anchor.hpp"
#include "platform/ui/rect_transform.hpp"
#include "toolkit/layout/ui_positioner.hpp"
#include "toolkit/layout/ui_resources.hpp"

namespace toolkit {

UILabelImage::UILabelImage(platform::SceneObject& canvas, float width, float height, float left, float top,
                           float imageWidth, float fontHeight, float gap, std::string_view sprite,
                           std::string_view fontName, std::string_view textLabel, int align, glm::vec4 color,
                           bool imageBeforeLabel)
    : align(align),
      gap(gap),
      width(width),
      height(height),
      left(left),
      top(top),
      imageWidth(imageWidth),
      imageBeforeLabel(imageBeforeLabel) {
    platform::SceneObject& group = platform::SceneObject::create("LabelImage");
    group.transform().setParent(&canvas.transform(), false);
    group.addComponent<platform::RectTransform>();
    sceneObject = &group;
    // Starts empty and as large as the whole box; the setText call at the end gives it its text,
    // width and place.
    text = &UIPositioner::Label(group, fontName, "", width, height, left, top, fontHeight,
                                platform::TextAnchor::MiddleLeft, color, true);
    image = &UIPositioner::Image(group, UIResources::getSprite(sprite), imageWidth, height, left, top);
    setText(textLabel);
}

void UILabelImage::setText(std::string_view textLabel) {
    platform::SceneObject* label = text.get();
    platform::SceneObject* icon = image.get();
    if (label == nullptr || icon == nullptr) {
        return;  // the group was destroyed
    }
    // The text has to be set before it is measured, or the layout would follow the old text.
    UIPositioner::setText(*label, textLabel);
    const float a = UIPositioner::getTextWidth(*label);
    // The label takes its natural width, but never more than the room beside the icon.
    const float w = a + gap + imageWidth > width ? width - gap - imageWidth : a;
    // The margin on each side when centred. In a box 300 wide with a 40 icon, gap 10 and text 100,
    // d is 75: an icon in front sits at left + 75 and its label at left + 125. Text 400 wide is
    // cut to w = 250 and d is 0.
    const float d = (width - imageWidth - gap - w) * 0.5f;

    float labelLeft = 0.0f;
    float labelWidth = w;
    float iconX = 0.0f;
    platform::TextAnchor labelAlign = platform::TextAnchor::MiddleLeft;
    switch (align) {
    case ALIGN_LEFT:
        if (imageBeforeLabel) {
            labelLeft = left + imageWidth + gap;
            iconX = left;
        } else {
            labelLeft = left;
            labelWidth = width;
            iconX = left + w + gap;
        }
        break;
    case ALIGN_RIGHT:
        if (imageBeforeLabel) {
            labelLeft = left + width - w;
            iconX = left + width - imageWidth - gap - w;
        } else {
            // Right-aligned text ends exactly one gap before the icon, even when it is drawn
            // narrower than w.
            labelAlign = platform::TextAnchor::MiddleRight;
            labelLeft = left + width - imageWidth - gap - w;
            iconX = left + width - imageWidth;
        }
        break;
    case ALIGN_CENTER:
        if (imageBeforeLabel) {
            labelLeft = left + d + imageWidth + gap;
            iconX = left + d;
        } else {
            labelAlign = platform::TextAnchor::MiddleRight;
            labelLeft = left + d;
            iconX = left + d + w + gap;
        }
        break;
    default:
        return;
    }
    UIPositioner::setAlignment(*label, labelAlign);
    UIPositioner::setPositionLabel(*label, labelWidth, height, labelLeft, top);
    // The icon is only moved: its size was set in the constructor, and setPosition needs that size
    // to find the centre.
    UIPositioner::setPosition(*icon, iconX, top);
}

void UILabelImage::setText(std::int32_t value) { setText(std::to_string(value)); }

// Only the sprite changes; the icon keeps its size and place, whatever the new sprite's
// proportions.
void UILabelImage::setImage(std::string_view sprite) {
    if (platform::SceneObject* icon = image.get()) {
        UIPositioner::setImage(*icon, UIResources::getSprite(sprite));
    }
}

// Acts on the group that holds both elements, and does nothing once that group is destroyed.
void UILabelImage::setActive(bool active) {
    if (platform::SceneObject* group = sceneObject.get()) {
        group->setActive(active);
    }
}

}  // namespace toolkit
