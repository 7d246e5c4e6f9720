// The application version the page reports to the cloud and the crash reports.
export const APP_VERSION = '1.5.19';
export const RELEASE = `velmaris@${APP_VERSION}`;
