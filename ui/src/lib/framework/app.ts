// Framework facilities used directly by the page: application and window.
import { invoke } from '../bridge';

/** The application version the framework reports. */
export const getAppVersion = () => invoke<string>('plugin:app|version');

/** Starts moving the current window with the pointer (the drag strip). */
export const startWindowDrag = () => invoke<null>('plugin:window|start_dragging');

/** Puts text on the desktop clipboard. */
export const writeClipboardText = (text: string) => invoke<null>('plugin:clipboard-manager|write_text', { text });
