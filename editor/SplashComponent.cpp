#include "editor/SplashComponent.h"

SplashComponent::SplashComponent() = default;
SplashComponent::~SplashComponent() = default;

void SplashComponent::paint (juce::Graphics&) {}
