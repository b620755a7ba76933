/*
 * Builds the panel's AdManager at construction; the defaulted destructor releases it.
 */
#include "ads/AdComponent.h"

AdComponent::AdComponent()
    : adManager (std::make_unique<AdManager>())
{
}

AdComponent::~AdComponent() = default;
