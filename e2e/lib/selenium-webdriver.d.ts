// The part of selenium-webdriver's API that the desktop suites use (the package
// ships no type declarations).
declare module "selenium-webdriver" {
  export interface Rect {
    x: number;
    y: number;
    width: number;
    height: number;
  }
  export interface Window {
    getRect(): Promise<Rect>;
    setRect(rect: Partial<Rect>): Promise<Rect>;
  }
  export interface Options {
    window(): Window;
  }
  export class By {
    static css(selector: string): By;
    static id(id: string): By;
  }
  export interface WebElement {
    click(): Promise<void>;
    sendKeys(...keys: string[]): Promise<void>;
    getAttribute(name: string): Promise<string | null>;
  }
  export const Key: {
    CONTROL: string;
    SHIFT: string;
    chord(...keys: string[]): string;
  };
  export class WebDriver {
    findElement(by: By): Promise<WebElement> & WebElement;
    getTitle(): Promise<string>;
    getCurrentUrl(): Promise<string>;
    executeScript<T = unknown>(script: string | ((...args: any[]) => unknown), ...args: unknown[]): Promise<T>;
    executeAsyncScript<T = unknown>(script: string | ((...args: any[]) => unknown), ...args: unknown[]): Promise<T>;
    takeScreenshot(): Promise<string>;
    manage(): Options;
    quit(): Promise<void>;
  }
  export class Builder {
    usingServer(url: string): this;
    withCapabilities(capabilities: Record<string, unknown>): this;
    build(): Promise<WebDriver> & WebDriver;
  }
}
