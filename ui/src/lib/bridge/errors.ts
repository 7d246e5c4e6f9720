// How a failed command becomes text, and the two ways a failure is shown:
// user-initiated actions get an error toast, background work only logs.
import { toast } from 'sonner';

/** The error's message for an Error, the text itself for a string, else the value as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (typeof error === 'object' && error !== null) {
    try {
      return JSON.stringify(error);
    } catch {
      return String(error);
    }
  }
  return String(error);
}

/** Background failure: logged with the component's bracketed prefix, never shown. */
export function logFailure(prefix: string, what: string, error: unknown): void {
  console.warn(`${prefix} ${what}:`, errorText(error));
}

/** Failure of something the user asked for: a toast with a translated title and the error text. */
export function showFailure(title: string, error: unknown): void {
  toast.error(title, { description: errorText(error) });
}
