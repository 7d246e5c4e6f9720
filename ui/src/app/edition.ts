// The build edition: "cloud" here (a build may also carry "hybrid", where
// on-device preparation and local AI run in the page).
export type BuildEdition = 'cloud' | 'hybrid';

export const BUILD_EDITION = 'cloud' as BuildEdition;
export const IS_CLOUD_EDITION = BUILD_EDITION === 'cloud';
