/*
 * Adjusts a text mesh through the references MyText holds; each method does nothing when the mesh
 * reference is empty. Wrapping and font size belong to the mesh itself, while outline and underlay
 * are written to the shared material.
 */
#include "toolkit/world/my_text.hpp"

namespace toolkit {

void MyText::checkSize() {
    platform::TextMesh* mesh = textMesh.get();
    platform::RectTransform* box = rect.get();
    if (mesh == nullptr || box == nullptr || box->width() <= 0.0f) {
        return;
    }
    const float preferred = mesh->preferredWidth();
    if (preferred > box->width()) {
        // Takes the text's width to grow in proportion to the font size: a box of 4, a preferred
        // width of 5 and a size of 10 give 4 / 5 * 10 = 8.
        mesh->fontSize = box->width() / preferred * mesh->fontSize;
    }
}

void MyText::setOutline(float width, glm::vec4 color) {
    if (platform::TextMesh* mesh = textMesh.get()) {
        platform::FontMaterial& material = mesh->fontSharedMaterial();
        material.outlineEnabled = true;
        material.outlineColor = color;
        material.outlineWidth = width;
    }
}

void MyText::disableOutline() {
    if (platform::TextMesh* mesh = textMesh.get()) {
        // Only the flag is cleared; colour and width stay in the material.
        mesh->fontSharedMaterial().outlineEnabled = false;
    }
}

void MyText::setUnderlaying(float offsetX, float offsetY, glm::vec4 color, float dilate, float softness) {
    if (platform::TextMesh* mesh = textMesh.get()) {
        platform::FontMaterial& material = mesh->fontSharedMaterial();
        material.underlayEnabled = true;
        material.underlayColor = color;
        material.underlayOffset = {offsetX, offsetY};
        material.underlayDilate = dilate;
        material.underlaySoftness = softness;
    }
}

void MyText::disableUnderlaying() {
    if (platform::TextMesh* mesh = textMesh.get()) {
        mesh->fontSharedMaterial().underlayEnabled = false;
    }
}

void MyText::setWrapped(bool wrapped) {
    if (platform::TextMesh* mesh = textMesh.get()) {
        mesh->wordWrapping = wrapped;
    }
}

}  // namespace toolkit
