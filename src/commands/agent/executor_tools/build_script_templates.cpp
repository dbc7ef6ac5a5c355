#include "commands/agent/executor_tools/build_script_templates.h"

namespace kestrune::commands::agent::executor_tools {
namespace {

constexpr std::string_view kMacos = R"SCRIPT(#!/bin/bash
# {{app_name}} - macOS Build Script
#
# Usage: ./scripts/build-macos.sh [options]
#   --skip-frontend   Skip the frontend build
#   --debug           Build a debug app
#   -h, --help        Show this help
set -e

GREEN='\033[0;32m'
YELLOW='\033[1;33m'
RED='\033[0;31m'
NC='\033[0m'
ts() { date "+[%H:%M:%S]"; }

PROJECT_DIR="{{project_dir}}"
APP_NAME="{{app_slug}}"
SKIP_FRONTEND=false
DEBUG=false

for arg in "$@"; do
  case "$arg" in
    --skip-frontend) SKIP_FRONTEND=true ;;
    --debug) DEBUG=true ;;
    -h|--help)
      sed -n '3,7p' "$0"
      exit 0
      ;;
    *) echo -e "${RED}Unknown option: $arg${NC}"; exit 1 ;;
  esac
done

cd "$PROJECT_DIR"

if [ "$SKIP_FRONTEND" = false ]; then
  echo -e "${YELLOW}$(ts) [1/2] Building frontend...${NC}"
  {{pkg_manager}} run build
else
  echo -e "${YELLOW}$(ts) [1/2] Skipping frontend build${NC}"
fi

echo -e "${YELLOW}$(ts) [2/2] Building macOS app...${NC}"
START=$(date +%s)
if [ "$DEBUG" = true ]; then
  cargo tauri build --debug
else
  cargo tauri build
fi
END=$(date +%s)
BUILD_TIME=$((END - START))

DMG=$(find "src-tauri/target/release/bundle/dmg" -name "*.dmg" 2>/dev/null | head -n 1)
APP=$(find "src-tauri/target/release/bundle/macos" -maxdepth 1 -name "*.app" 2>/dev/null | head -n 1)
mkdir -p "$PROJECT_DIR/dist"
if [ -n "$DMG" ]; then cp "$DMG" "$PROJECT_DIR/dist/"; fi
if [ -n "$APP" ]; then cp -R "$APP" "$PROJECT_DIR/dist/"; fi

echo -e "${GREEN}$(ts) Build complete: ${APP_NAME}${NC}"
echo "  DMG: ${DMG:-none}"
echo "  App: ${APP:-none}"
if [ -n "$DMG" ]; then echo "  DMG size: $(du -h "$DMG" | cut -f1)"; fi
echo "  Build time: ${BUILD_TIME}s"
)SCRIPT";

constexpr std::string_view kIosTauri = R"SCRIPT(#!/bin/bash
# {{app_name}} - iOS Build Script (Tauri + macOS)
#
# Usage: ./scripts/build-ios.sh [options]
#   --skip-frontend   Skip the frontend build
#   --skip-install    Build only; do not install on the device
#   --debug           Build a debug IPA
set -e

GREEN='\033[0;32m'
YELLOW='\033[1;33m'
RED='\033[0;31m'
NC='\033[0m'
ts() { date "+[%H:%M:%S]"; }

PROJECT_DIR="{{project_dir}}"
APP_NAME="{{app_slug}}"
BUNDLE_ID="{{bundle_id}}"
IPA_OUTPUT="$PROJECT_DIR/src-tauri/gen/apple/build/arm64"
SKIP_FRONTEND=false
SKIP_INSTALL=false
DEBUG=false

for arg in "$@"; do
  case "$arg" in
    --skip-frontend) SKIP_FRONTEND=true ;;
    --skip-install) SKIP_INSTALL=true ;;
    --debug) DEBUG=true ;;
    *) echo -e "${RED}Unknown option: $arg${NC}"; exit 1 ;;
  esac
done

cd "$PROJECT_DIR"
START=$(date +%s)

echo -e "${YELLOW}$(ts) Checking prerequisites...${NC}"
if ! command -v xcodebuild >/dev/null 2>&1; then
  echo -e "${RED}Error: Xcode not found.${NC}"
  exit 1
fi
if ! command -v ios-deploy >/dev/null 2>&1; then
  echo -e "${YELLOW}Installing ios-deploy...${NC}"
  brew install ios-deploy
fi
SIGNING_IDENTITY=$(security find-identity -v -p codesigning | grep "Apple Development" | head -n 1 | sed 's/.*"\(.*\)"/\1/')
if [ -z "$SIGNING_IDENTITY" ]; then
  echo -e "${RED}Error: no Apple Development signing identity found.${NC}"
  exit 1
fi
echo "  Signing identity: $SIGNING_IDENTITY"
DEVICE_ID=$(ios-deploy -c 2>/dev/null | grep -o "Found [0-9A-Fa-f-]*" | head -n 1 | awk '{print $2}')
if [ -n "$DEVICE_ID" ]; then
  DEVICE_NAME=$(ideviceinfo -u "$DEVICE_ID" -k DeviceName 2>/dev/null || echo "unknown")
  DEVICE_IOS=$(ideviceinfo -u "$DEVICE_ID" -k ProductVersion 2>/dev/null || echo "unknown")
  echo "  Device: $DEVICE_NAME (iOS $DEVICE_IOS)"
else
  echo -e "${YELLOW}  No device connected${NC}"
fi

if [ "$SKIP_FRONTEND" = false ]; then
  echo -e "${YELLOW}$(ts) [1/4] Building frontend...${NC}"
  {{pkg_manager}} run build
fi

echo -e "${YELLOW}$(ts) [2/4] Preparing iOS project...${NC}"
if [ ! -d "src-tauri/gen/apple" ]; then
  cargo tauri ios init
fi

echo -e "${YELLOW}$(ts) [3/4] Building iOS app...${NC}"
if [ "$DEBUG" = true ]; then
  cargo tauri ios build --debug
else
  cargo tauri ios build
fi
IPA="$IPA_OUTPUT/{{app_name}}.ipa"
if [ ! -f "$IPA" ]; then
  IPA=$(find "src-tauri/gen/apple" -name "*.ipa" 2>/dev/null | head -n 1)
fi
if [ -z "$IPA" ] || [ ! -f "$IPA" ]; then
  echo -e "${RED}No IPA found!${NC}"
  exit 1
fi
mkdir -p dist
cp "$IPA" "dist/${APP_NAME}.ipa"

if [ "$SKIP_INSTALL" = false ] && [ -n "$DEVICE_ID" ]; then
  echo -e "${YELLOW}$(ts) [4/4] Installing on $DEVICE_NAME...${NC}"
  ios-deploy --id "$DEVICE_ID" --bundle "dist/${APP_NAME}.ipa"
else
  echo -e "${YELLOW}$(ts) [4/4] Skipping install${NC}"
fi

END=$(date +%s)
echo -e "${GREEN}$(ts) Build complete (${BUNDLE_ID})${NC}"
echo "  IPA: $PROJECT_DIR/dist/${APP_NAME}.ipa"
echo "  Size: $(du -h "dist/${APP_NAME}.ipa" | cut -f1)"
echo "  Build time: $((END - START))s"
)SCRIPT";

constexpr std::string_view kIosNative = R"SCRIPT(#!/bin/bash
# {{app_name}} — iOS Build Script (Native Xcode Project)
#
# Usage: ./scripts/build-ios.sh [options]
#   --skip-install   Build only; do not install
#   --release        Release configuration (default Debug)
#   --clean          Clean before building
#   --simulator      Build for and run on the simulator
set -e

GREEN='\033[0;32m'
YELLOW='\033[1;33m'
RED='\033[0;31m'
NC='\033[0m'
ts() { date "+[%H:%M:%S]"; }

PROJECT_DIR="{{project_dir}}"
PROJECT_FILE="$PROJECT_DIR/{{xcodeproj}}"
SCHEME="{{scheme}}"
APP_NAME="{{app_slug}}"
BUNDLE_ID="{{bundle_id}}"
DEVELOPMENT_TEAM="{{dev_team}}"
BUILD_DIR="$PROJECT_DIR/build"
DERIVED_DATA="$BUILD_DIR/DerivedData"
SKIP_INSTALL=false
CONFIGURATION=Debug
CLEAN=false
SIMULATOR=false

for arg in "$@"; do
  case "$arg" in
    --skip-install) SKIP_INSTALL=true ;;
    --release) CONFIGURATION=Release ;;
    --clean) CLEAN=true ;;
    --simulator) SIMULATOR=true ;;
    *) echo -e "${RED}Unknown option: $arg${NC}"; exit 1 ;;
  esac
done

cd "$PROJECT_DIR"
START=$(date +%s)

if [ "$SIMULATOR" = false ]; then
  echo -e "${YELLOW}$(ts) Checking prerequisites...${NC}"
  if ! command -v xcodebuild >/dev/null 2>&1; then
    echo -e "${RED}Error: Xcode not found.${NC}"
    exit 1
  fi
  if ! command -v ios-deploy >/dev/null 2>&1; then
    brew install ios-deploy
  fi
  if ! security find-identity -v -p codesigning | grep -q "Apple Development"; then
    echo -e "${RED}Error: no Apple Development signing identity found.${NC}"
    exit 1
  fi
  DEVICE_ID=$(ios-deploy -c 2>/dev/null | grep -o "Found [0-9A-Fa-f-]*" | head -n 1 | awk '{print $2}')
fi

if [ "$CLEAN" = true ]; then
  echo -e "${YELLOW}$(ts) [1/3] Cleaning...${NC}"
  rm -rf "$BUILD_DIR" "$DERIVED_DATA"
  xcodebuild clean -project "$PROJECT_FILE" -scheme "$SCHEME"
else
  echo -e "${YELLOW}$(ts) [1/3] Skipping clean${NC}"
fi

if [ "$SIMULATOR" = true ]; then
  SIMULATOR_NAME=$(xcrun simctl list devices available | grep "iPhone" | grep "Pro" | head -n 1 | sed 's/^ *//; s/ (.*//')
  SIMULATOR_NAME=${SIMULATOR_NAME:-"iPhone 17 Pro"}
  DESTINATION="platform=iOS Simulator,name=$SIMULATOR_NAME"
  PRODUCTS="$DERIVED_DATA/Build/Products/${CONFIGURATION}-iphonesimulator"
else
  DESTINATION="generic/platform=iOS"
  PRODUCTS="$DERIVED_DATA/Build/Products/${CONFIGURATION}-iphoneos"
fi

echo -e "${YELLOW}$(ts) [2/3] Building ($CONFIGURATION)...${NC}"
mkdir -p "$BUILD_DIR"
xcodebuild build -project "$PROJECT_FILE" -scheme "$SCHEME" -configuration "$CONFIGURATION" \
  -destination "$DESTINATION" -derivedDataPath "$DERIVED_DATA" -allowProvisioningUpdates \
  CODE_SIGN_STYLE=Automatic DEVELOPMENT_TEAM="$DEVELOPMENT_TEAM" 2>&1 | tee "$BUILD_DIR/build.log" || true
if grep -q "BUILD FAILED" "$BUILD_DIR/build.log"; then
  echo -e "${RED}Build failed:${NC}"
  tail -n 20 "$BUILD_DIR/build.log"
  exit 1
fi
APP_PATH=$(find "$PRODUCTS" -maxdepth 1 -name "$APP_NAME.app" 2>/dev/null | head -n 1)
if [ -z "$APP_PATH" ]; then
  echo -e "${RED}No $APP_NAME.app found!${NC}"
  exit 1
fi
cp -R "$APP_PATH" "$BUILD_DIR/"
APP_PATH="$BUILD_DIR/$APP_NAME.app"

if [ "$SKIP_INSTALL" = false ]; then
  echo -e "${YELLOW}$(ts) [3/3] Installing...${NC}"
  if [ "$SIMULATOR" = true ]; then
    xcrun simctl boot "$SIMULATOR_NAME" 2>/dev/null || true
    xcrun simctl install booted "$APP_PATH"
    xcrun simctl launch booted "$BUNDLE_ID"
  elif [ -n "$DEVICE_ID" ]; then
    ios-deploy --id "$DEVICE_ID" --bundle "$APP_PATH" --justlaunch
  else
    echo -e "${YELLOW}  No device connected${NC}"
  fi
else
  echo -e "${YELLOW}$(ts) [3/3] Skipping install${NC}"
fi

END=$(date +%s)
echo -e "${GREEN}$(ts) Build complete${NC}"
echo "  App: $APP_PATH"
echo "  Size: $(du -sh "$APP_PATH" | cut -f1)"
echo "  Build time: $((END - START))s"
)SCRIPT";

constexpr std::string_view kAndroid = R"SCRIPT(#!/bin/bash
# {{app_name}} - Android Build Script (macOS)
#
# Usage: ./scripts/build-android.sh [options]
#   --skip-frontend   Skip the frontend build
#   --skip-install    Build only; do not install on the device
#   --debug           Build a debug APK
#
# Release signing: ANDROID_KEYSTORE, ANDROID_KEY_ALIAS, ANDROID_STORE_PASS, ANDROID_KEY_PASS.
set -e

GREEN='\033[0;32m'
YELLOW='\033[1;33m'
RED='\033[0;31m'
NC='\033[0m'
ts() { date "+[%H:%M:%S]"; }

PROJECT_DIR="{{project_dir}}"
APP_NAME="{{app_slug}}"
BUNDLE_ID="{{bundle_id}}"
BUILD_TOOLS="{{build_tools_version}}"
SKIP_FRONTEND=false
SKIP_INSTALL=false
DEBUG=false

for arg in "$@"; do
  case "$arg" in
    --skip-frontend) SKIP_FRONTEND=true ;;
    --skip-install) SKIP_INSTALL=true ;;
    --debug) DEBUG=true ;;
    *) echo -e "${RED}Unknown option: $arg${NC}"; exit 1 ;;
  esac
done

export JAVA_HOME="{{java_home}}"
export CPPFLAGS="-I$JAVA_HOME/include"
export ANDROID_HOME="$HOME/Library/Android/sdk"
export NDK_HOME="$ANDROID_HOME/ndk/{{ndk_version}}"
export PATH="$JAVA_HOME/bin:$ANDROID_HOME/platform-tools:$ANDROID_HOME/build-tools/$BUILD_TOOLS:$PATH"
HOST_TAG="darwin-x86_64"
TOOLCHAIN="$NDK_HOME/toolchains/llvm/prebuilt/$HOST_TAG/bin"
export CC_aarch64_linux_android="$TOOLCHAIN/aarch64-linux-android24-clang"
export CXX_aarch64_linux_android="$TOOLCHAIN/aarch64-linux-android24-clang++"
export AR_aarch64_linux_android="$TOOLCHAIN/llvm-ar"
export CARGO_TARGET_AARCH64_LINUX_ANDROID_LINKER="$TOOLCHAIN/aarch64-linux-android24-clang"

cd "$PROJECT_DIR"
START=$(date +%s)

if [ "$SKIP_FRONTEND" = false ]; then
  echo -e "${YELLOW}$(ts) [1/5] Building frontend...${NC}"
  {{pkg_manager}} run build
fi

echo -e "${YELLOW}$(ts) [2/5] Preparing Android project...${NC}"
if [ ! -d "src-tauri/gen/android" ]; then
  {{pkg_manager}} run tauri android init
fi

echo -e "${YELLOW}$(ts) [3/5] Building APK...${NC}"
if [ "$DEBUG" = true ]; then
  {{pkg_manager}} run tauri android build -- --target aarch64 --apk true --debug
else
  {{pkg_manager}} run tauri android build -- --target aarch64 --apk true
fi
APK_DIR="$PROJECT_DIR/src-tauri/gen/android/app/build/outputs/apk/universal/release"
UNSIGNED="$APK_DIR/app-universal-release-unsigned.apk"
if [ ! -f "$UNSIGNED" ]; then
  UNSIGNED=$(find "src-tauri/gen/android" -name "*.apk" 2>/dev/null | head -n 1)
fi
if [ -z "$UNSIGNED" ] || [ ! -f "$UNSIGNED" ]; then
  echo -e "${RED}No APK found!${NC}"
  exit 1
fi

echo -e "${YELLOW}$(ts) [4/5] Aligning and signing...${NC}"
ALIGNED="$PROJECT_DIR/${APP_NAME}-aligned.apk"
SIGNED="$PROJECT_DIR/${APP_NAME}.apk"
zipalign -f -v -p 4 "$UNSIGNED" "$ALIGNED"
KEYSTORE="${ANDROID_KEYSTORE:-$HOME/.android/debug.keystore}"
KEY_ALIAS="${ANDROID_KEY_ALIAS:-{{debug_key_alias}}}"
STORE_PASS="${ANDROID_STORE_PASS:-{{debug_store_pass}}}"
KEY_PASS="${ANDROID_KEY_PASS:-{{debug_key_pass}}}"
if [ -z "$ANDROID_KEYSTORE" ] && [ "$DEBUG" = false ]; then
  echo -e "${YELLOW}Warning: signing a release build with the debug keystore${NC}"
fi
apksigner sign --ks "$KEYSTORE" --ks-key-alias "$KEY_ALIAS" --ks-pass "pass:$STORE_PASS" \
  --key-pass "pass:$KEY_PASS" --out "$SIGNED" "$ALIGNED"
rm -f "$ALIGNED"
mkdir -p dist
cp "$SIGNED" "dist/"

if [ "$SKIP_INSTALL" = false ] && adb devices | grep -q "device$"; then
  echo -e "${YELLOW}$(ts) [5/5] Installing...${NC}"
  adb install -r "$SIGNED"
  adb shell am start -n "$BUNDLE_ID/.MainActivity"
else
  echo -e "${YELLOW}$(ts) [5/5] Skipping install${NC}"
fi

END=$(date +%s)
echo -e "${GREEN}$(ts) Build complete${NC}"
echo "  APK: $SIGNED"
echo "  APK: $PROJECT_DIR/dist/${APP_NAME}.apk"
echo "  Size: $(du -h "$SIGNED" | cut -f1)"
echo "  Build time: $((END - START))s"
)SCRIPT";

constexpr std::pair<std::string_view, std::string_view> kAndroidDefaults[] = {
    {"build_tools_version", "36.1.0"},
    {"java_home", "/opt/homebrew/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home"},
    {"ndk_version", "29.0.14206865"},
    {"pkg_manager", "pnpm"},
    // The SDK's standard debug keystore values, used only when the environment names no keystore.
    {"debug_key_alias", "androiddebugkey"},
    {"debug_store_pass", "android"},
    {"debug_key_pass", "android"},
};
constexpr std::pair<std::string_view, std::string_view> kPkgManagerDefault[] = {{"pkg_manager", "pnpm"}};
constexpr std::pair<std::string_view, std::string_view> kIosNativeDefaults[] = {{"dev_team", "XXXXXXXXXX"}};

constexpr BuildScriptTemplate kTemplates[] = {
    {"android", kAndroid, kAndroidDefaults},
    {"ios-tauri", kIosTauri, kPkgManagerDefault},
    {"ios-native", kIosNative, kIosNativeDefaults},
    {"macos", kMacos, kPkgManagerDefault},
};

}  // namespace

std::span<const BuildScriptTemplate> build_script_templates() { return kTemplates; }

}  // namespace kestrune::commands::agent::executor_tools
